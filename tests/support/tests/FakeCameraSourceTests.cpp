/*
 * Tests the fake camera source, its provider and the fake locator that other tests use in place of
 * a real camera. The fixture builds one capture day with three assets of 10, 6 and 0 bytes and
 * registers them on a FakeCameraSource. Each test connects, scripts failures, holds, contents or
 * status, and then calls listing, download, status or power-off. Downloads write into a per-test
 * temporary folder that TearDown removes. The source's calls() log and downloadCount() show which
 * operations ran and in what order.
 */
#include "tests/support/FakeCameraLocator.hpp"
#include "tests/support/FakeCameraSource.hpp"
#include "tests/support/FakeCameraSourceProvider.hpp"
#include "tests/support/TestValues.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace tavo::testing {
namespace {

class FakeCameraSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The random UUID in the name keeps separate test runs from sharing a folder; the folder
        // itself is not created here.
        folder = std::filesystem::temp_directory_path() / ("fake-source-" + UUID::random().uuidString());
        // The UTC calendar fixes the group's date whatever the machine's time zone is; 3 is the
        // estimated asset count the group carries.
        day = makeDayGroup(DayKey{2024, 3, 7}, 3, Calendar::utc());
        // The byte count of 10 for first is what the download test later reads back as the file
        // size and as the final progress total.
        first = makeAsset("DSC0001.ARW", day, 10);
        second = makeAsset("DSC0001.JPG", day, 6);
        third = makeAsset("C0002.MP4", day, 0);
        source.addGroup(day, {first, second, third});
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Pulls from the stream until next() yields nothing, keeping filenames in the order they
    // arrive; next() throws if the source is not connected.
    std::vector<std::string> listed(AssetOrder order) {
        std::vector<std::string> names;
        auto stream = source.assets(day, order);
        while (auto asset = stream.next()) names.push_back(asset->filename);
        return names;
    }

    // makeCameraConfiguration draws a random UUID, so each fixture's camera has a new ID.
    FakeCameraSource source{makeCameraConfiguration()};
    std::filesystem::path folder;
    // These initializers only give the members a value before SetUp runs; SetUp replaces day and
    // all three assets, so tests see the versions with explicit byte counts.
    AssetGroup day = makeDayGroup(DayKey{2024, 3, 7});
    CameraAsset first = makeAsset("A", day);
    CameraAsset second = makeAsset("B", day);
    CameraAsset third = makeAsset("C", day);
};

// Before connect, listing groups throws, and so does pulling from an asset stream. Getting the
// stream itself does not throw, so the failure only appears at next(). A second connect while
// already connected throws alreadyConnected.
TEST_F(FakeCameraSourceTest, NeedsAConnection) {
    EXPECT_THROW((void)source.assetGroups(std::stop_token{}), CameraSourceError);
    auto stream = source.assets(day, AssetOrder::newestFirst);
    EXPECT_THROW((void)stream.next(), CameraSourceError);
    source.connect(CameraEndpoint::network("10.0.0.2", 22), {});
    EXPECT_EQ(source.connectionState(), ConnectionState::connected);
    try {
        source.connect(CameraEndpoint::network("10.0.0.2", 22), {});
        FAIL();
    } catch (const CameraSourceError& e) {
        EXPECT_EQ(e, CameraSourceError::alreadyConnected());
    }
}

// Progress is reported as started, then one group found, then that group counted. Oldest-first
// returns assets in the order they were added, and newest-first reverses it. The call log names
// each listing by group ID and order.
TEST_F(FakeCameraSourceTest, ListsGroupsWithProgressAndAssetsInEitherOrder) {
    source.connect(CameraEndpoint::network("10.0.0.2"), {});
    std::vector<ListingProgress> progress;
    const auto groups = source.assetGroups([&](const ListingProgress& p) { progress.push_back(p); }, {});
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0], day);
    EXPECT_EQ(progress, (std::vector<ListingProgress>{ListingProgress::started(), ListingProgress::groupsFound(1),
                                                      ListingProgress::groupCounted("2024-03-07", 1, 1)}));
    EXPECT_EQ(listed(AssetOrder::oldestFirst), (std::vector<std::string>{"DSC0001.ARW", "DSC0001.JPG", "C0002.MP4"}));
    EXPECT_EQ(listed(AssetOrder::newestFirst), (std::vector<std::string>{"C0002.MP4", "DSC0001.JPG", "DSC0001.ARW"}));
    EXPECT_EQ(source.calls(), (std::vector<std::string>{"connect 10.0.0.2", "assetGroups", "assets day-2024-03-07 oldestFirst",
                                                        "assets day-2024-03-07 newestFirst"}));
}

TEST_F(FakeCameraSourceTest, ListingFailsPartWayAfterTheAssetsAlreadyYielded) {
    source.connect(CameraEndpoint::network("10.0.0.2"), {});
    // Scripted to fail after one asset has been yielded: the first next() returns DSC0001.ARW and
    // the second throws listingIncomplete.
    source.failAssetListing(day.id, 1, CameraSourceError::listingIncomplete(day.name, 1, 1));
    auto stream = source.assets(day, AssetOrder::oldestFirst);
    ASSERT_EQ(stream.next()->filename, "DSC0001.ARW");
    try {
        (void)stream.next();
        FAIL();
    } catch (const CameraSourceError& e) {
        EXPECT_EQ(e.caseOf(), CameraSourceError::Case::listingIncomplete);
    }
}

TEST_F(FakeCameraSourceTest, DownloadWritesTheFileAndReportsProgress) {
    source.connect(CameraEndpoint::network("10.0.0.2"), {});
    // Contents are set only for second; first has none, and its file size matches its byte count
    // of 10.
    source.setContents(second.id, Bytes{1, 2, 3});
    std::vector<TransferProgress> progress;
    // Neither folder nor its run subdirectory exists beforehand, so the download must create the
    // path it writes into.
    const auto file = source.download(first, folder / "run", [&](const TransferProgress& p) { progress.push_back(p); }, {});
    EXPECT_EQ(file, folder / "run" / "DSC0001.ARW");
    EXPECT_EQ(std::filesystem::file_size(file), 10u);
    // Exactly two progress reports arrive for first, and the last one reports 10 of 10 bytes.
    ASSERT_EQ(progress.size(), 2u);
    EXPECT_EQ(progress.back(), (TransferProgress{10, 10}));
    // The three scripted bytes take the place of second's byte count of 6, giving a 3-byte file.
    EXPECT_EQ(std::filesystem::file_size(source.download(second, folder, nullptr, {})), 3u);  // a short file
    EXPECT_EQ(source.downloadCount(), 2u);
}

TEST_F(FakeCameraSourceTest, ScriptedDownloadFailuresAndCancellation) {
    source.connect(CameraEndpoint::network("10.0.0.2"), {});
    // With both failures scripted, first fails with its own error and leaves no file, second
    // succeeds, and the download after it fails with sessionFailed.
    source.failDownload(first.id, CameraSourceError::transferFailed(first.filename, "bad block"));
    source.failDownloadsAfter(1, CameraSourceError::sessionFailed("link lost"));
    EXPECT_THROW((void)source.download(first, folder, nullptr, {}), CameraSourceError);
    EXPECT_FALSE(std::filesystem::exists(folder / first.filename));
    EXPECT_NO_THROW((void)source.download(second, folder, nullptr, {}));
    try {
        (void)source.download(third, folder, nullptr, {});
        FAIL();
    } catch (const CameraSourceError& e) {
        EXPECT_EQ(e, CameraSourceError::sessionFailed("link lost"));
    }
    // A stop requested before the call makes download throw cancelled.
    std::stop_source stop;
    stop.request_stop();
    try {
        (void)source.download(second, folder, nullptr, stop.get_token());
        FAIL();
    } catch (const CameraSourceError& e) {
        EXPECT_EQ(e, CameraSourceError::cancelled());
    }
}

TEST_F(FakeCameraSourceTest, HeldDownloadWaitsForReleaseOrStop) {
    source.connect(CameraEndpoint::network("10.0.0.2"), {});
    // With this hold in place, first completes and the next download blocks until it is released
    // or stopped.
    source.holdDownload(1);
    (void)source.download(first, folder, nullptr, {});  // the first passes the gate

    // The worker blocks inside download. waitUntilDownloadHeld returns true once the worker is
    // parked, and request_stop then wakes it so that it throws and leaves no file behind.
    std::jthread worker([&](std::stop_token stop) {
        EXPECT_THROW((void)source.download(second, folder, nullptr, stop), CameraSourceError);
    });
    ASSERT_TRUE(source.waitUntilDownloadHeld());
    // The call is logged before it blocks, so the last entry in the log is the held download.
    EXPECT_EQ(source.calls().back(), "download DSC0001.JPG");
    worker.request_stop();
    worker.join();
    EXPECT_FALSE(std::filesystem::exists(folder / second.filename));

    // Here the next download is held at once, and releaseHeldDownload lets it finish; a count of 2
    // shows that the stopped download was not counted.
    source.holdDownload(1);
    std::jthread released([&](std::stop_token stop) { EXPECT_NO_THROW((void)source.download(second, folder, nullptr, stop)); });
    ASSERT_TRUE(source.waitUntilDownloadHeld());
    source.releaseHeldDownload();
    released.join();
    EXPECT_EQ(source.downloadCount(), 2u);
}

TEST_F(FakeCameraSourceTest, StatusPowerOffAndDefaults) {
    source.connect(CameraEndpoint::network("10.0.0.2"), {});
    // Status throws until setStatus scripts a value, and deleteAssets throws as well. powerOff
    // both marks the source powered off and disconnects it.
    EXPECT_THROW((void)source.status({}), CameraSourceError);  // nothing scripted: unsupported
    const CameraStatus status{CameraStatus::Battery{80, std::nullopt, std::nullopt, false, false}, Date{}};
    source.setStatus(status);
    EXPECT_EQ(source.status({}), status);
    EXPECT_THROW(source.deleteAssets({first}, {}), CameraSourceError);
    source.powerOff({});
    EXPECT_TRUE(source.isPoweredOff());
    EXPECT_EQ(source.connectionState(), ConnectionState::disconnected);
}

// makeSource returns the very object provided for that camera ID, and throws for another
// configuration whose random ID was never provided. With no probe set, makePresenceProbe returns
// null; once a probe is set, that probe is handed out and answers notSeen for cameras it has no
// answer for. displayName turns " T-1 " into "Testa T-1".
TEST(FakeCameraSourceProvider, HandsOutPreparedSources) {
    FakeCameraSourceProvider provider;
    const auto camera = makeCameraConfiguration();
    auto source = std::make_shared<FakeCameraSource>(camera);
    provider.provide(camera.id, source);
    EXPECT_EQ(provider.makeSource(camera), source);
    EXPECT_THROW((void)provider.makeSource(makeCameraConfiguration("Other")), CameraSourceError);
    EXPECT_EQ(provider.makePresenceProbe(camera), nullptr);
    auto probe = std::make_shared<FakePresenceProbe>();
    probe->answer(camera.id, PresenceObservation::ready(CameraEndpoint::network("10.0.0.2")));
    provider.setPresenceProbe(probe);
    EXPECT_EQ(provider.makePresenceProbe(camera)->observe(camera, true, {}),
              PresenceObservation::ready(CameraEndpoint::network("10.0.0.2")));
    EXPECT_EQ(probe->observe(makeCameraConfiguration("Other"), false, {}), PresenceObservation::notSeen());
    EXPECT_EQ(provider.displayName(" T-1 "), "Testa T-1");
}

// An address that was never placed gives nullopt. Once placed, the locator returns the placed
// endpoint instead of the last-known one passed in, but it still logs that last-known endpoint
// with each call. failWith makes later calls throw runtime_error.
TEST(FakeCameraLocator, AnswersFromItsTable) {
    FakeCameraLocator locator;
    const auto mac = *MACAddress::parse("00:11:22:33:44:55");
    EXPECT_EQ(locator.locate(mac, std::nullopt, {}), std::nullopt);
    locator.place(mac, CameraEndpoint::network("10.0.0.7"));
    EXPECT_EQ(locator.locate(mac, CameraEndpoint::network("10.0.0.1"), {}), CameraEndpoint::network("10.0.0.7"));
    ASSERT_EQ(locator.calls().size(), 2u);
    EXPECT_EQ(locator.calls()[1].lastKnown, CameraEndpoint::network("10.0.0.1"));
    locator.failWith("no network");
    EXPECT_THROW((void)locator.locate(mac, std::nullopt, {}), std::runtime_error);
}

}  // namespace
}  // namespace tavo::testing
