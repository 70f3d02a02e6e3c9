// The import key each delivered file keeps in an extended attribute, and the
// reconcile that finds a file by that key alone: another camera's file of the
// same name and size is never taken for this one, and this one is found
// whatever its date.

#include "FolderDestination/tests/FolderTestSupport.hpp"

#include "TavoCore/ImportKey.hpp"

#include <gtest/gtest.h>

namespace tavo::testing {
namespace {

CameraIdentity otherCameraIdentity() {
    return CameraIdentity{"Testa", "T-1", HardwareIdentifier::macAddress(*MACAddress::parse("00:11:22:33:44:66"))};
}

class FolderImportKeyTest : public FolderDestinationTest {
protected:
    DeliveryOptions fromTestCamera(bool move, std::vector<fs::path> companions = {}, std::vector<CameraAsset> companionAssets = {}) {
        DeliveryOptions options{move, std::move(companions), std::move(companionAssets)};
        options.camera = testCameraIdentity();
        return options;
    }

    // A file put in the folder carrying the key of `asset` from `camera`.
    void placeKeyed(const std::string& relative, std::size_t bytes, std::optional<Date> date, const CameraAsset& asset,
                    const CameraIdentity& camera) {
        writeFile(rootPath / relative, std::string(bytes, 'k'));
        if (date) dateFile(rootPath / relative, *date);
        ASSERT_TRUE(files->setImportKey(rootPath / relative, importKey(asset, camera)));
    }
};

TEST_F(FolderImportKeyTest, EveryDeliveredFileKeepsItsOwnCameraFilesKeyFromBeforeItsFinalName) {
    struct Case {
        std::string name;
        bool move;
        bool acrossFileSystems;
    };
    for (const Case& c : std::vector<Case>{{"copying", false, false}, {"moving", true, false}, {"moving across file systems", true, true}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(rootPath);
        fs::create_directories(rootPath);
        files->beforeRename = [&](const fs::path& from, const fs::path&) {
            if (c.acrossFileSystems && from.parent_path() == staging) throw fileError(EXDEV);
        };
        std::vector<fs::path> keyedBeforeNamed;
        files->beforeSetImportKey = [&](const fs::path& path) { keyedBeforeNamed.push_back(path); };
        const CameraAsset raw = cameraAsset("DSC01234.ARW", 3, mayFirst);
        const CameraAsset jpeg = cameraAsset("DSC01234.JPG", 4, mayFirst);
        const auto destination = makeDestination();
        destination->deliver(stage("DSC01234.ARW", "raw"), raw, fromTestCamera(c.move, {stage("DSC01234.JPG", "jpeg")}, {jpeg}), {});

        const fs::path day = rootPath / "2024-05-01";
        EXPECT_EQ(files->importKey(day / "DSC01234.ARW"), importKey(raw, testCameraIdentity()));
        EXPECT_EQ(files->importKey(day / "DSC01234.JPG"), importKey(jpeg, testCameraIdentity()));
        EXPECT_EQ(keyedBeforeNamed, (std::vector<fs::path>{day / ".DSC01234.ARW.pictavo-partial", day / ".DSC01234.JPG.pictavo-partial"}));
    }
}

TEST_F(FolderImportKeyTest, AFileWhoseCameraIsNotKnownIsSavedWithoutAKey) {
    const auto destination = makeDestination();
    // No camera at all, and a companion whose camera file is not given.
    destination->deliver(stage("A.ARW", "raw"), cameraAsset("A.ARW", 3, mayFirst), DeliveryOptions{false, {}}, {});
    destination->deliver(stage("B.ARW", "raw"), cameraAsset("B.ARW", 3, mayFirst), fromTestCamera(false, {stage("B.JPG", "jpeg")}),
                         {});
    EXPECT_EQ(files->importKey(rootPath / "2024-05-01" / "A.ARW"), std::nullopt);
    EXPECT_TRUE(files->importKey(rootPath / "2024-05-01" / "B.ARW"));
    EXPECT_EQ(files->importKey(rootPath / "2024-05-01" / "B.JPG"), std::nullopt);
}

TEST_F(FolderImportKeyTest, AFileSystemThatKeepsNoKeyStillDeliversAndTheFileIsFoundByItsNameSizeAndTime) {
    struct Case {
        std::string name;
        std::function<void()> refuse;
        SystemLogType logged;
        std::string message;
    };
    const std::vector<Case> cases{
        {"no extended attributes", [&] { files->keepsAttributes = false; }, SystemLogType::defaultType,
         "The file system of Import keeps no extended attributes; files are saved without their import key and recognised by "
         "name, size and capture time"},
        {"the attribute cannot be written", [&] { files->beforeSetImportKey = [](const fs::path&) { throw fileError(ENOSPC); }; },
         SystemLogType::error,
         "Could not keep the import key of DSC1.ARW: injected: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(rootPath);
        fs::create_directories(rootPath);
        log->clear();
        files->keepsAttributes.reset();
        files->beforeSetImportKey = nullptr;
        c.refuse();
        const auto destination = makeDestination();
        destination->reconcile({}, testCameraIdentity(), {});
        for (const std::string name : {"DSC1.ARW", "DSC2.ARW"}) {
            destination->deliver(stage(name, "raw"), cameraAsset(name, 3, mayFirst), fromTestCamera(true), {});
            EXPECT_EQ(readFile(rootPath / "2024-05-01" / name), "raw");
            EXPECT_EQ(files->importKey(rootPath / "2024-05-01" / name), std::nullopt);
        }
        const auto said = log->matching(c.message);
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said.front().type, c.logged);
        // Both in the index just delivered and listed afresh by the next run.
        for (const bool listedAgain : {false, true}) {
            if (listedAgain) destination->prepare({});
            const DestinationMatches matches = destination->reconcile({cameraAsset("DSC1.ARW", 3, mayFirst)}, testCameraIdentity(), {});
            ASSERT_EQ(matches.size(), 1u);
            EXPECT_EQ(matches.begin()->second.confidence, DestinationMatch::Confidence::exact);
        }
    }
}

TEST_F(FolderImportKeyTest, AFileThatCarriesAKeyIsThisAssetsOnlyWhenTheKeyIsItsOwn) {
    const Date later = mayFirst + std::chrono::hours(2);
    const CameraAsset undated = cameraAsset("C0001.MP4", 9, std::nullopt, "u");
    const CameraAsset dated = cameraAsset("DSC00001.ARW", 8, mayFirst, "d");
    // Two cameras' undated clips of one name and size, the second delivered
    // under a clash name; a third camera's of that name was never delivered.
    placeKeyed("Undated/C0001.MP4", 9, std::nullopt, undated, testCameraIdentity());
    placeKeyed("Undated/C0001 (2).MP4", 9, std::nullopt, undated, otherCameraIdentity());
    // This camera's shot, its date and folder changed since (a zone change reads
    // the capture in another zone); and the other camera's shot of the same
    // moment, name and size, where delivery would put this one.
    placeKeyed("2024-04-30/DSC00001.ARW", 8, later, dated, testCameraIdentity());
    placeKeyed("2024-05-01/DSC00002.ARW", 8, mayFirst, cameraAsset("DSC00002.ARW", 8, mayFirst), otherCameraIdentity());
    // A keyed file of another camera beside one put there by hand: only the
    // latter is weighed, by today's rule.
    placeKeyed("2024-05-01/DSC00003.ARW", 8, mayFirst, cameraAsset("DSC00003.ARW", 8, mayFirst), otherCameraIdentity());
    writeFile(rootPath / "2024-05-02/DSC00003.ARW", std::string(7, 'h'));
    writeFile(rootPath / "2024-05-01/UNRELATED.JPG", "x");
    const auto destination = makeDestination();

    using C = DestinationMatch::Confidence;
    struct Case {
        std::string name;
        CameraAsset asset;
        CameraIdentity camera;
        std::optional<DestinationMatch> expected;
    };
    const std::vector<Case> cases{
        {"first camera's clip", undated, testCameraIdentity(),
         DestinationMatch{C::exact, "Undated/C0001.MP4", "Undated/C0001.MP4 carries this file's import key"}},
        {"second camera's clip, under its clash name", undated, otherCameraIdentity(),
         DestinationMatch{C::exact, "Undated/C0001 (2).MP4", "Undated/C0001 (2).MP4 carries this file's import key"}},
        {"a third camera's clip", undated,
         CameraIdentity{"Testa", "T-1", HardwareIdentifier::macAddress(*MACAddress::parse("00:11:22:33:44:77"))}, std::nullopt},
        {"this shot, dated elsewhere", dated, testCameraIdentity(),
         DestinationMatch{C::exact, "2024-04-30/DSC00001.ARW", "2024-04-30/DSC00001.ARW carries this file's import key"}},
        {"another camera's shot of the same name, size and moment", cameraAsset("DSC00002.ARW", 8, mayFirst), testCameraIdentity(),
         std::nullopt},
        {"a file without a key beside another camera's", cameraAsset("DSC00003.ARW", 8, mayFirst), testCameraIdentity(),
         DestinationMatch{C::probable, "2024-05-02/DSC00003.ARW", "2024-05-02/DSC00003.ARW has the same name but 7 bytes, not 8"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DestinationMatches matches = destination->reconcile({c.asset}, c.camera, {});
        const auto found = matches.find(c.asset.id.rawValue);
        if (!c.expected) {
            EXPECT_EQ(found, matches.end());
            continue;
        }
        ASSERT_NE(found, matches.end());
        EXPECT_EQ(found->second, *c.expected);
    }
    // Keys are read only for files of an asked-for name, each once a run.
    EXPECT_EQ(files->importKeyReads, 6);
}

TEST_F(FolderImportKeyTest, AFileDeliveredThisRunIsFoundByItsKeyAndRemovedWithIt) {
    const auto destination = makeDestination();
    destination->reconcile({}, testCameraIdentity(), {});
    const CameraAsset first = cameraAsset("C0001.MP4", 3, std::nullopt, "first");
    DeliveryOptions fromOther{false, {}};
    fromOther.camera = otherCameraIdentity();
    destination->deliver(stage("C0001.MP4", "one"), first, fromTestCamera(false), {});
    const DeliveryReceipt second = destination->deliver(stage("C0001.MP4", "two"), first, fromOther, {});
    EXPECT_EQ(second.externalIdentifier, "Undated/C0001 (2).MP4");
    EXPECT_EQ(destination->reconcile({first}, otherCameraIdentity(), {}).at("first").externalIdentifier, "Undated/C0001 (2).MP4");

    destination->remove({DestinationItemReference{*second.externalIdentifier, "C0001.MP4", std::nullopt}}, {});
    EXPECT_TRUE(destination->reconcile({first}, otherCameraIdentity(), {}).empty());
    EXPECT_EQ(files->importKeyReads, 0);
}

}  // namespace
}  // namespace tavo::testing
