// Both ledgers meet the shared ledger and run-history contracts.

#include "ImportPipeline/InMemoryImportLedger.hpp"
#include "ImportPipeline/SQLiteImportLedger.hpp"
#include "ImportPipeline/tests/PipelineTestSupport.hpp"

#include "tests/support/ImportLedgerContract.hpp"
#include "tests/support/RunHistoryContract.hpp"

#include <memory>

namespace tavo::testing {

namespace {

// Each test gets a new database file in a folder of its own.
struct SQLiteLedgerFactory {
    TemporaryFolder folder;
    std::shared_ptr<SQLiteImportLedger> make() {
        return std::make_shared<SQLiteImportLedger>(folder.path() / "ledger.sqlite");
    }
};

struct InMemoryLedgerFactory {
    std::shared_ptr<InMemoryImportLedger> make() { return std::make_shared<InMemoryImportLedger>(); }
};

using Ledgers = ::testing::Types<SQLiteLedgerFactory, InMemoryLedgerFactory>;

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(Pipeline, ImportLedgerContract, Ledgers);
INSTANTIATE_TYPED_TEST_SUITE_P(Pipeline, RunHistoryContract, Ledgers);

}  // namespace tavo::testing
