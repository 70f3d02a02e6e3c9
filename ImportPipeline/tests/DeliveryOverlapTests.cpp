// A unit is delivered and recorded while the next one downloads. These tests
// make the overlap happen for sure, without timing: the destination does not
// finish a delivery until the camera has been asked for the next file.

#include "ImportPipeline/CancellationError.hpp"
#include "ImportPipeline/ImportCoordinator.hpp"
#include "ImportPipeline/tests/CoordinatorTestSupport.hpp"

#include "TavoCore/ImportDestinationError.hpp"
#include "tests/support/ForwardingDestination.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tavo::testing {
namespace {

using Lines = std::vector<std::string>;
using namespace std::chrono_literals;

// Only a hung run reaches it.
constexpr auto kGenerousDeadline = 60s;

const DayKey overlapDay{2024, 5, 1};

// Forwards to an in-memory destination; the delivery of one chosen file waits
// until the camera was asked for another, and may then wait for the run to be
// stopped and give up (as a destination that honours cancel does).
class OverlapProbeDestination final : public ForwardingDestination {
public:
    // `source` outlives the destination; it is not shared, so that a test can
    // wait until the run let go of the source.
    OverlapProbeDestination(std::shared_ptr<FakeImportDestination> inner, const FakeCameraSource& source)
        : ForwardingDestination(std::move(inner)), source_(source) {}

    struct Probe {
        std::string delivering;   // the file whose delivery waits
        std::string nextDownload; // until "download <this>" was asked of the camera
        bool thenWaitForStop = false;
        bool giveUpOnStop = false;
        std::optional<ImportDestinationError> thenFail;
    };
    void probe(Probe probe) { probe_ = std::move(probe); }
    static Probe deliveryOfUntilDownloadOf(std::string delivering, std::string nextDownload) {
        Probe probe;
        probe.delivering = std::move(delivering);
        probe.nextDownload = std::move(nextDownload);
        return probe;
    }

    // Whether the probed delivery saw the next download asked for while it was
    // still running; set once the probed delivery got that far.
    bool sawOverlap() const {
        std::lock_guard lock(mutex_);
        return sawOverlap_;
    }
    // Blocks until the probed delivery saw the overlap (true) or the deadline passed.
    bool waitUntilOverlapping() const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kGenerousDeadline, [this] { return sawOverlap_; });
    }

    DeliveryReceipt deliver(const std::filesystem::path& fileURL, const CameraAsset& asset, const DeliveryOptions& options,
                            std::stop_token stop) override {
        if (asset.filename == probe_.delivering) waitInDelivery(stop);
        return ForwardingDestination::deliver(fileURL, asset, options, stop);
    }

private:
    bool nextDownloadAsked() const {
        const auto calls = source_.calls();
        return std::find(calls.begin(), calls.end(), "download " + probe_.nextDownload) != calls.end();
    }

    void waitInDelivery(std::stop_token stop) {
        // The camera's calls have no signal of their own, so this looks every
        // millisecond; only the deadline ends a run that never asks.
        const auto deadline = std::chrono::steady_clock::now() + kGenerousDeadline;
        while (!nextDownloadAsked() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
        if (!nextDownloadAsked()) return;  // sawOverlap stays false: the test fails, it does not hang
        {
            std::lock_guard lock(mutex_);
            sawOverlap_ = true;
        }
        changed_.notify_all();
        if (probe_.thenWaitForStop) {
            std::mutex stopMutex;
            std::condition_variable_any stopped;
            std::unique_lock lock(stopMutex);
            stopped.wait_for(lock, stop, kGenerousDeadline, [] { return false; });
            if (probe_.giveUpOnStop && stop.stop_requested()) throw CancellationError();
        }
        if (probe_.thenFail) throw *probe_.thenFail;
    }

    const FakeCameraSource& source_;
    Probe probe_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool sawOverlap_ = false;
};

class DeliveryOverlapTest : public ::testing::Test {
protected:
    void SetUp() override {
        Calendar::setCurrentTimeZone("UTC");
        source->addGroup(groupOf(card), assetsOf(card));
        source->connect(CameraEndpoint::network("192.0.2.10"), {});
    }
    void TearDown() override { Calendar::setCurrentTimeZone(std::nullopt); }

    static ImportRunOptions everything() {
        ImportRunOptions options;
        options.selection = ImportSelection::everything();
        return options;
    }
    std::map<std::string, LedgerStatus> statuses() const {
        std::map<std::string, LedgerStatus> byName;
        for (const auto& record : ledger->records(configuration.identity.ledgerKey(), probe->ledgerKey()))
            byName[record.fingerprint.filename] = record.status;
        return byName;
    }
    std::vector<std::string> deliveredNames() const {
        std::vector<std::string> names;
        for (const auto& item : inner->items()) names.push_back(item.filename);
        return names;
    }
    bool stagingIsEmpty() const { return !fs::exists(staging.root()) || fs::is_empty(staging.root()); }

    // Listed newest first: C, B, A.
    const CardFolder card{overlapDay, {"A.JPG", "B.JPG", "C.JPG"}};
    TemporaryFolder temp;
    StagingArea staging{temp.path() / "Staging"};
    CameraConfiguration configuration = makeCameraConfiguration();
    std::shared_ptr<FakeCameraSource> source = std::make_shared<FakeCameraSource>(configuration);
    std::shared_ptr<FakeImportDestination> inner = std::make_shared<FakeImportDestination>();
    std::shared_ptr<OverlapProbeDestination> probe = std::make_shared<OverlapProbeDestination>(inner, *source);
    std::shared_ptr<ImportLedger> ledger = std::make_shared<SQLiteImportLedger>(temp.path() / "ledger.sqlite");
};

TEST_F(DeliveryOverlapTest, NextFileDownloadsWhileTheLastIsDeliveredAndTheStreamReadsAsOneAfterTheOther) {
    probe->probe(OverlapProbeDestination::deliveryOfUntilDownloadOf("C.JPG", "B.JPG"));
    ImportCoordinator coordinator(source, probe, ledger, staging, everything());
    const auto outcome = drive(coordinator);

    ASSERT_FALSE(outcome.error);
    EXPECT_TRUE(probe->sawOverlap()) << "C.JPG's delivery ended before B.JPG was asked for";
    // B's download events waited until C was delivered and recorded.
    EXPECT_EQ(outcome.only({"downloading", "delivered", "progress", "failed"}),
              (Lines{"progress 0/3 skipped 0", "downloading C.JPG", "downloading C.JPG 500/1000",
                     "downloading C.JPG 1000/1000", "delivered C.JPG as fake-1", "progress 1/3 skipped 0",
                     "downloading B.JPG", "downloading B.JPG 500/1000", "downloading B.JPG 1000/1000",
                     "delivered B.JPG as fake-2", "progress 2/3 skipped 0", "downloading A.JPG",
                     "downloading A.JPG 500/1000", "downloading A.JPG 1000/1000", "delivered A.JPG as fake-3",
                     "progress 3/3 skipped 0"}))
        << fmt::format("{}", fmt::join(outcome.lines, "\n"));
    EXPECT_EQ(outcome.report->imported.size(), 3U);
    EXPECT_EQ(outcome.report->bytesTransferred, 3000);
    EXPECT_TRUE(outcome.report->fullScanCompleted);
    EXPECT_TRUE(stagingIsEmpty());
}

TEST_F(DeliveryOverlapTest, AFailedDeliveryWhileTheNextFileDownloadsFailsThatFileAloneAsBefore) {
    auto script = OverlapProbeDestination::deliveryOfUntilDownloadOf("C.JPG", "B.JPG");
    script.thenFail = ImportDestinationError::deliveryFailed("C.JPG", "the disk is full");
    probe->probe(std::move(script));
    ImportCoordinator coordinator(source, probe, ledger, staging, everything());
    const auto outcome = drive(coordinator);

    ASSERT_FALSE(outcome.error);
    EXPECT_TRUE(probe->sawOverlap());
    // C's failure comes before anything of B, as when the files went one by one.
    EXPECT_EQ(outcome.only({"downloading B.JPG", "delivered", "failed"}),
              (Lines{"failed C.JPG", "downloading B.JPG", "downloading B.JPG 500/1000", "downloading B.JPG 1000/1000",
                     "delivered B.JPG as fake-1", "delivered A.JPG as fake-2"}))
        << fmt::format("{}", fmt::join(outcome.lines, "\n"));
    EXPECT_EQ(statuses(), (std::map<std::string, LedgerStatus>{{"A.JPG", LedgerStatus::imported},
                                                               {"B.JPG", LedgerStatus::imported}}));
    ASSERT_EQ(outcome.report->failures.size(), 1U);
    EXPECT_EQ(outcome.report->failures[0].asset.filename, "C.JPG");
    EXPECT_EQ(outcome.report->imported.size(), 2U);
    // A folder with a failure is not settled, so the next sync tries C again.
    EXPECT_TRUE(ledger->groupStates(configuration.identity.ledgerKey(), probe->ledgerKey()).empty());
    EXPECT_TRUE(stagingIsEmpty());
}

TEST_F(DeliveryOverlapTest, ALedgerFailureWhileTheNextFileDownloadsEndsTheRunAndDeliversNothingMore) {
    auto failing = std::make_shared<FailingLedger>(ledger);
    failing->failRecordsOf(LedgerStatus::imported, 0);
    probe->probe(OverlapProbeDestination::deliveryOfUntilDownloadOf("C.JPG", "B.JPG"));
    ImportCoordinator coordinator(source, probe, failing, staging, everything());
    const auto outcome = drive(coordinator);

    ASSERT_TRUE(outcome.error);
    EXPECT_FALSE(outcome.failedWith<CancellationError>());
    EXPECT_TRUE(probe->sawOverlap());
    EXPECT_EQ(deliveredNames(), (std::vector<std::string>{"C.JPG"}));
    // Nothing of B reaches the stream: the run ended with C.
    EXPECT_EQ(outcome.only({"downloading B.JPG", "delivered", "failed", "finished"}), Lines{});
    EXPECT_TRUE(statuses().empty());
    EXPECT_TRUE(stagingIsEmpty());
}

// Cancel while C is in delivery and B waits in its download: C ends whole
// (delivered, then recorded) or not at all, and B is neither delivered nor recorded.
TEST_F(DeliveryOverlapTest, CancelDuringAnOverlappedDeliveryLeavesNothingHalfDoneOrRecordedUndelivered) {
    struct Case {
        const char* name;
        bool destinationGivesUp;
        std::map<std::string, LedgerStatus> recorded;
        std::vector<std::string> delivered;
    };
    const std::vector<Case> cases{
        {"destination finishes the delivery it started", false, {{"C.JPG", LedgerStatus::imported}}, {"C.JPG"}},
        {"destination gives up on cancel", true, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder caseFolder;
        staging = StagingArea(caseFolder.path() / "Staging");
        ledger = std::make_shared<SQLiteImportLedger>(caseFolder.path() / "ledger.sqlite");
        inner = std::make_shared<FakeImportDestination>();
        source = std::make_shared<FakeCameraSource>(configuration);
        source->addGroup(groupOf(card), assetsOf(card));
        source->connect(CameraEndpoint::network("192.0.2.10"), {});
        source->holdDownload(1);
        probe = std::make_shared<OverlapProbeDestination>(inner, *source);
        auto script = OverlapProbeDestination::deliveryOfUntilDownloadOf("C.JPG", "B.JPG");
        script.thenWaitForStop = true;
        script.giveUpOnStop = c.destinationGivesUp;
        probe->probe(std::move(script));
        {
            ImportCoordinator coordinator(source, probe, ledger, staging, everything());
            auto stream = coordinator.run();
            ASSERT_TRUE(probe->waitUntilOverlapping());
            ASSERT_TRUE(source->waitUntilDownloadHeld());
        }  // dropping the stream cancels the run
        waitUntilReleased(source);
        waitUntilReleased(probe);

        EXPECT_EQ(statuses(), c.recorded);
        EXPECT_EQ(deliveredNames(), c.delivered);
        EXPECT_TRUE(ledger->groupStates(configuration.identity.ledgerKey(), probe->ledgerKey()).empty());
        EXPECT_TRUE(stagingIsEmpty());
    }
}

}  // namespace
}  // namespace tavo::testing
