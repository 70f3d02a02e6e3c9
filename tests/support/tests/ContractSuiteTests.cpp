// Proves the shared contract suites against the reference ledger.

#include "tests/support/ImportLedgerContract.hpp"
#include "tests/support/RunHistoryContract.hpp"
#include "tests/support/tests/ReferenceLedger.hpp"

namespace tavo::testing {
namespace {

// Each make() returns a new ReferenceLedger, so every test starts from an empty ledger.
struct ReferenceLedgerFactory {
    std::shared_ptr<ImportLedger> make() { return std::make_shared<ReferenceLedger>(); }
};

// The same class, handed out through its RunHistory base.
struct ReferenceHistoryFactory {
    std::shared_ptr<RunHistory> make() { return std::make_shared<ReferenceLedger>(); }
};

}  // namespace

// Runs both suites against the reference, which shows that the suites themselves pass on a plain
// implementation.
INSTANTIATE_TYPED_TEST_SUITE_P(Reference, ImportLedgerContract, ReferenceLedgerFactory);
INSTANTIATE_TYPED_TEST_SUITE_P(Reference, RunHistoryContract, ReferenceHistoryFactory);

}  // namespace tavo::testing
