/*
 * Unit tests for the engine's value types and their texts. They cover parsing a job kind, equality
 * and hashing of jobs and outcomes, when a summary counts as a success, and the user-facing and
 * log texts of errors and import options. They also check how RunProgress folds ImportEvents into
 * counters, an in-flight percent and byte totals. Each test builds its values directly, with no
 * engine running.
 */
#include "ImportPipeline/CancellationError.hpp"
#include "TavoCore/CameraSourceError.hpp"
#include "TavoCore/ImportDestinationError.hpp"
#include "TavoService/EngineLogText.hpp"
#include "TavoService/JobOutcome.hpp"
#include "TavoService/RunProgress.hpp"
#include "TavoService/SyncEngineError.hpp"
#include "TavoService/SyncJob.hpp"
#include "TavoService/SyncSummary.hpp"
#include "tests/support/TestValues.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

namespace tavo::testing {
namespace {

// Only an exact, case-sensitive match gives a kind; capitalised, plural or empty text gives an
// empty optional.
TEST(SyncJobKind, BuiltOnlyFromItsExactText) {
    EXPECT_EQ(syncJobKindFromRawValue("revert"), SyncJob::Kind::revert);
    EXPECT_EQ(syncJobKindFromRawValue("plan"), SyncJob::Kind::plan);
    EXPECT_FALSE(syncJobKindFromRawValue("Import").has_value());
    EXPECT_FALSE(syncJobKindFromRawValue("imports").has_value());
    EXPECT_FALSE(syncJobKindFromRawValue("").has_value());
}

// Moving createdAt by one second is enough to break equality; a copy is equal and hashes the same,
// as unordered containers require.
TEST(SyncJob, EqualOnlyWhenEveryFieldIs) {
    const auto job = SyncJob::make(UUID::random(), SyncJob::Kind::sync, Date{} + std::chrono::seconds(5));
    auto later = job;
    later.createdAt += std::chrono::seconds(1);
    EXPECT_NE(job, later);
    EXPECT_EQ(job, SyncJob(job));
    EXPECT_EQ(std::hash<SyncJob>{}(job), std::hash<SyncJob>{}(SyncJob(job)));
}

TEST(JobOutcome, FailedEqualsOnlyTheSameText) {
    EXPECT_EQ(JobOutcome::failed("a"), JobOutcome::failed("a"));
    EXPECT_NE(JobOutcome::failed("a"), JobOutcome::failed("b"));
    // An empty failure text still differs from cancelled and finished, so the case takes part in
    // equality as well as the text.
    EXPECT_NE(JobOutcome::failed(""), JobOutcome::cancelled());
    EXPECT_NE(JobOutcome::failed(""), JobOutcome::finished());
    EXPECT_EQ(JobOutcome::failed("x").logText(), "failed: x");
}

// succeeded is true for a fresh summary and turns false when either wasCancelled or error is set.
TEST(SyncSummary, SucceedsUntilCancelledOrFailed) {
    SyncSummary summary(Date{});
    EXPECT_TRUE(summary.succeeded());
    auto cancelled = summary;
    cancelled.wasCancelled = true;
    EXPECT_FALSE(cancelled.succeeded());
    auto failed = summary;
    failed.error = "broken";
    EXPECT_FALSE(failed.succeeded());
}

TEST(SyncEngineError, TextsOfEveryCase) {
    // The expected message prints the id in upper case even though it was parsed from lower case.
    const auto id = *UUID::fromString("0a1b2c3d-4e5f-6789-abcd-ef0123456789");
    const std::vector<std::pair<SyncEngineError, std::string>> cases = {
        {SyncEngineError::unknownCamera(id), "No camera with id 0A1B2C3D-4E5F-6789-ABCD-EF0123456789"},
        {SyncEngineError::noEndpoint("Studio"), "Studio has no known address; enter one or use Locate"},
        {SyncEngineError::connectionInProgress("Studio"), "Studio is already connecting"},
        {SyncEngineError::notConnected("Studio"), "Connect to Studio before importing"},
        {SyncEngineError::disabled(), "Pictavo is off"},
        {SyncEngineError::setupRequired("Studio"), "Studio needs its first import set up in the Pictavo window"},
        {SyncEngineError::syncInProgress("Studio"), "Studio is already syncing"},
        {SyncEngineError::destinationNeedsChoice("/home/ana/.local/share/Pictavo/destination.json"),
         "The destination settings file /home/ana/.local/share/Pictavo/destination.json is damaged, so Pictavo does not "
         "know where to import. Choose the destination again in Settings; nothing is imported until then."},
    };
    // what() must equal the whole expected text, not just start with it.
    for (const auto& [error, text] : cases) EXPECT_EQ(std::string(error.what()), text);
}

// errorLogText appends the type name in brackets, followed by ".case" for error types that have
// cases; a plain runtime_error gets its type name alone.
TEST(ErrorLogText, NamesTheTypeAndForEnumerationsTheCase) {
    EXPECT_EQ(errorLogText(SyncEngineError::disabled()), "Pictavo is off [SyncEngineError.disabled]");
    EXPECT_EQ(errorLogText(SyncEngineError::notConnected("Studio")),
              "Connect to Studio before importing [SyncEngineError.notConnected]");
    const auto unreachable = CameraSourceError::unreachable(CameraEndpoint::network("10.0.0.5", 22), "refused");
    EXPECT_EQ(errorLogText(unreachable), std::string(unreachable.what()) + " [CameraSourceError.unreachable]");
    EXPECT_EQ(errorLogText(CancellationError()), "The operation was cancelled. [CancellationError]");
    EXPECT_EQ(errorLogText(std::runtime_error("disk full")), "disk full [runtime_error]");
    EXPECT_EQ(errorLogText(ImportDestinationError::removalCancelled()),
              std::string(ImportDestinationError::removalCancelled().what()) + " [ImportDestinationError.removalCancelled]");
    // As checked here, caseName drops a parenthesised payload and leaves a bare name unchanged.
    EXPECT_EQ(caseName("unreachable(endpoint: 10.0.0.5, reason: \"x\")"), "unreachable");
    EXPECT_EQ(caseName("disabled"), "disabled");
}

TEST(OptionsLogText, DescribesEveryPart) {
    ImportRunOptions options;
    options.includeVideos = false;
    options.pairing = PairingPolicy::separate;
    // The default options describe themselves part by part, in a fixed order separated by commas.
    EXPECT_EQ(optionsLogText(options), "no selection (whatever is new since the last run), videos excluded, pairing separate, "
                                       "deep scan off, dry run no");
    options.planOnly = true;
    options.dryRun = true;
    // 11 is the length of ", plan only", so planOnly appends exactly that suffix at the end.
    EXPECT_EQ(optionsLogText(options).substr(optionsLogText(options).size() - 11), ", plan only");
    const std::set<DayKey> days = {DayKey{2025, 3, 1}, DayKey{2025, 3, 2}, DayKey{2025, 3, 3}};
    options.selection = ImportSelection::days(days);
    // The first 18 characters are "3 chosen day(s), v"; the trailing "v" shows the videos part
    // follows the selection.
    EXPECT_EQ(optionsLogText(options).substr(0, 18), "3 chosen day(s), v");
    EXPECT_EQ(selectionLogText(ImportSelection::days(days)), "3 day(s)");
    EXPECT_EQ(selectionLogText(ImportSelection::everything()), "everything");
    // 86400 seconds is one day after the epoch, which prints as midnight UTC on 1970-01-02.
    EXPECT_EQ(selectionLogText(ImportSelection::from(dateFromSecondsSince1970(86400))), "captures from 1970-01-02 00:00:00 +0000");
}

// ---- run progress ------------------------------------------------------------

AssetGroup group() { return makeDayGroup(DayKey{2025, 3, 1}); }

// With no overall report yet there is no fraction and no text, and the warning and failure counts
// are zero.
TEST(RunProgress, EmptyTallyShowsNoProgress) {
    RunProgress progress;
    EXPECT_FALSE(progress.overallFraction());
    EXPECT_FALSE(progress.overallCountText());
    EXPECT_FALSE(progress.overallText());
    EXPECT_EQ(progress.warnings(), 0);
    EXPECT_EQ(progress.failures(), 0);
}

TEST(RunProgress, OverallFiguresFollowTheLastReport) {
    struct Case {
        std::int64_t finished, total, skipped;
        std::optional<std::int64_t> percent;
        std::optional<double> fraction;
        std::optional<std::string> count, text;
    };
    // Fraction is finished/total plus the in-flight percent of one more item: 3/10 + 0.5/10 =
    // 0.35. Finished above total is clamped, so 12 of 10 shows as 10 of 10 with fraction 1.0. A
    // zero total gives no fraction but still shows "0 of 0". Skips appear only in the full text,
    // not in the count text.
    const std::vector<Case> cases = {
        {3, 10, 0, std::nullopt, 0.3, "3 of 10", "3 of 10"},
        {3, 10, 0, 50, 0.35, "3 of 10", "3 of 10"},
        {12, 10, 0, std::nullopt, 1.0, "10 of 10", "10 of 10"},
        {0, 0, 0, std::nullopt, std::nullopt, "0 of 0", "0 of 0"},
        {3, 10, 2, std::nullopt, 0.3, "3 of 10", "3 of 10 \xC2\xB7 2 skipped"},
    };
    for (const auto& c : cases) {
        RunProgress progress;
        // apply reports true when the event changes something that is shown.
        EXPECT_TRUE(progress.apply(ImportEvent::overallProgress(c.finished, c.total, c.skipped)));
        // Setting the percent directly stands for an item partway through its download.
        progress.inFlightPercent = c.percent;
        if (c.fraction) {
            ASSERT_TRUE(progress.overallFraction());
            EXPECT_NEAR(*progress.overallFraction(), *c.fraction, 1e-9);
        } else {
            EXPECT_FALSE(progress.overallFraction());
        }
        EXPECT_EQ(progress.overallCountText(), c.count);
        EXPECT_EQ(progress.overallText(), c.text);
    }
}

// The percent is floored: 1499/3000 is 49.97 and shows 49. 1490/3000 is also 49, so nothing
// changes and apply returns false. 5000/3000 is clamped to 100. A download with no progress
// changes nothing.
TEST(RunProgress, DownloadPercentChangesOnlyWhenItMoves) {
    RunProgress progress;
    const auto asset = makeAsset("A.JPG", group(), 3000);
    EXPECT_FALSE(progress.apply(ImportEvent::downloading(asset, std::nullopt)));
    EXPECT_TRUE(progress.apply(ImportEvent::downloading(asset, TransferProgress{1499, 3000})));
    EXPECT_EQ(progress.inFlightPercent, 49);
    EXPECT_FALSE(progress.apply(ImportEvent::downloading(asset, TransferProgress{1490, 3000})));
    EXPECT_TRUE(progress.apply(ImportEvent::downloading(asset, TransferProgress{5000, 3000})));
    EXPECT_EQ(progress.inFlightPercent, 100);
    // A warning keeps the percent, a failure clears it.
    EXPECT_TRUE(progress.apply(ImportEvent::warning(ImportWarning{UUID::random(), asset, "odd"})));
    EXPECT_EQ(progress.inFlightPercent, 100);
    EXPECT_TRUE(progress.apply(ImportEvent::failed(ImportFailure{UUID::random(), asset, "broken"})));
    EXPECT_FALSE(progress.inFlightPercent);
    EXPECT_TRUE(progress.apply(ImportEvent::downloading(asset, TransferProgress{10, 100})));
    // An unknown total clears the percent; apply returns true because the 10 from the previous
    // report is dropped.
    EXPECT_TRUE(progress.apply(ImportEvent::downloading(asset, TransferProgress{10, std::nullopt})));
    EXPECT_FALSE(progress.inFlightPercent);
}

// bytesSoFar is bytesTransferred plus the bytes of the file in flight.
TEST(RunProgress, BytesOfTheFileInFlightCountUntilItLandsOrFails) {
    RunProgress progress;
    const auto big = makeAsset("BIG.MP4", group(), 4'000'000'000);
    EXPECT_TRUE(progress.apply(ImportEvent::delivered(makeAsset("A.JPG", group(), 1000), DeliveryReceipt{})));
    EXPECT_EQ(progress.bytesSoFar(), 1000);

    // Known size: the bytes follow each whole percent.
    EXPECT_TRUE(progress.apply(ImportEvent::downloading(big, TransferProgress{1'200'000'000, 4'000'000'000})));
    // 1,200,000,000 of 4,000,000,000 is 30 percent; adding the 1000 delivered bytes gives
    // 1,200,001,000.
    EXPECT_EQ(progress.bytesSoFar(), 1'200'001'000);
    // 1,200,000,100 is still 30 percent, so the in-flight bytes are not updated, as the next check
    // shows.
    EXPECT_FALSE(progress.apply(ImportEvent::downloading(big, TransferProgress{1'200'000'100, 4'000'000'000})))
        << "the same percent republishes nothing";
    EXPECT_EQ(progress.bytesSoFar(), 1'200'001'000);
    EXPECT_TRUE(progress.apply(ImportEvent::delivered(big, DeliveryReceipt{})));
    // On delivery the asset's full size is added to bytesTransferred and the in-flight count is
    // cleared, so the bytes are counted only once.
    EXPECT_EQ(progress.bytesSoFar(), 4'000'001'000) << "counted once when it lands";
    EXPECT_FALSE(progress.inFlightBytes);

    // Unknown size: every new byte count shows; a failure drops the partial file.
    EXPECT_TRUE(progress.apply(ImportEvent::downloading(big, TransferProgress{500, std::nullopt})));
    EXPECT_FALSE(progress.apply(ImportEvent::downloading(big, TransferProgress{500, std::nullopt})));
    EXPECT_TRUE(progress.apply(ImportEvent::downloading(big, TransferProgress{900, std::nullopt})));
    EXPECT_EQ(progress.bytesSoFar(), 4'000'001'900);
    EXPECT_TRUE(progress.apply(ImportEvent::failed(ImportFailure{UUID::random(), big, "broken"})));
    // The failure drops the 900 partial bytes and leaves bytesTransferred untouched.
    EXPECT_EQ(progress.bytesSoFar(), 4'000'001'000);
    EXPECT_EQ(progress.bytesTransferred, 4'000'001'000);
}

TEST(RunProgress, CountsDeliveriesSkipsAndItems) {
    RunProgress progress;
    EXPECT_TRUE(progress.apply(ImportEvent::delivered(makeAsset("A.JPG", group(), 1000), DeliveryReceipt{})));
    // An asset with no known size still counts as imported but adds no bytes, which is why
    // bytesTransferred stays at 1000.
    EXPECT_TRUE(progress.apply(ImportEvent::delivered(makeAsset("B.JPG", group(), std::nullopt), DeliveryReceipt{})));
    // Each skip reason goes to its own counter: alreadyRecorded, alreadyPresent and excluded.
    EXPECT_TRUE(progress.apply(ImportEvent::skipped(makeAsset("C.JPG", group()), SkipReason::alreadyRecorded(LedgerStatus::excluded))));
    EXPECT_TRUE(progress.apply(ImportEvent::skipped(makeAsset("D.JPG", group()), SkipReason::alreadyInDestination("same"))));
    EXPECT_TRUE(progress.apply(ImportEvent::skipped(makeAsset("E.JPG", group()), SkipReason::excludedByBackfill())));
    // Skipping a video changes nothing shown, so apply returns false.
    EXPECT_FALSE(progress.apply(ImportEvent::skipped(makeAsset("F.MOV", group()), SkipReason::videoExcluded())));
    // A failed group becomes a failure item named after the group, and that item is what
    // failures() counts.
    EXPECT_TRUE(progress.apply(ImportEvent::groupFailed(group(), "unreadable")));
    EXPECT_TRUE(progress.apply(ImportEvent::stoppedEarly(group())));
    // The announcement before powering off changes nothing; the power-off result that follows is
    // stored.
    EXPECT_FALSE(progress.apply(ImportEvent::poweringOffCamera()));
    EXPECT_TRUE(progress.apply(ImportEvent::cameraPowerOff(CameraPowerOff::turnedOff())));
    EXPECT_EQ(progress.imported, 2);
    EXPECT_EQ(progress.bytesTransferred, 1000);
    EXPECT_EQ(progress.alreadyRecorded, 1);
    EXPECT_EQ(progress.alreadyPresent, 1);
    EXPECT_EQ(progress.excluded, 1);
    EXPECT_TRUE(progress.stoppedEarly);
    EXPECT_EQ(progress.cameraPowerOff, CameraPowerOff::turnedOff());
    ASSERT_EQ(progress.items.size(), 1u);
    EXPECT_EQ(progress.items[0], (RunProgress::Item{RunItem::Kind::failure, group().name, "unreadable"}));
    EXPECT_EQ(progress.failures(), 1);
}

// The finished report overwrites the counters with its own figures. imported is the number of
// assets in the report, and the warning item recorded earlier is kept.
TEST(RunProgress, FinishedTakesTheFinalFiguresAndKeepsTheItems) {
    RunProgress progress;
    progress.apply(ImportEvent::warning(ImportWarning{UUID::random(), makeAsset("A.JPG", group()), "odd"}));
    ImportRunReport report("RUN-1", Date{});
    report.imported = {makeAsset("A.JPG", group()), makeAsset("B.JPG", group())};
    report.alreadyPresent = 3;
    report.bytesTransferred = 77;
    report.itemsToCheck = 9;
    EXPECT_TRUE(progress.apply(ImportEvent::finished(report)));
    EXPECT_EQ(progress.runID, "RUN-1");
    EXPECT_EQ(progress.imported, 2);
    EXPECT_EQ(progress.alreadyPresent, 3);
    EXPECT_EQ(progress.bytesTransferred, 77);
    EXPECT_EQ(progress.itemsToCheck, 9);
    EXPECT_EQ(progress.warnings(), 1);
}

}  // namespace
}  // namespace tavo::testing
