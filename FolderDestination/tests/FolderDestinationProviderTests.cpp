// The folder provider: configurations from a chosen folder, destinations from
// stored configurations, and the layout setting.

#include "FolderDestination/FolderDestinationProvider.hpp"
#include "FolderDestination/tests/FolderTestSupport.hpp"

#include <gtest/gtest.h>

namespace tavo::testing {
namespace {

using Provider = FolderDestinationProvider;

class FolderDestinationProviderTest : public FolderDestinationTest {
protected:
    // Runs `call` and returns the text of the ImportDestinationError it throws, expecting the
    // unavailable case. It returns an empty string when nothing is thrown or when the error
    // carries no Unavailable payload, so the caller's comparison fails instead of reading a null
    // pointer. Exceptions of any other type are not caught and leave the test.
    std::string unavailableText(const std::function<void()>& call) {
        try {
            call();
        } catch (const ImportDestinationError& error) {
            EXPECT_EQ(error.caseOf(), ImportDestinationError::Case::unavailable);
            // getIf is used for the null check and again for the read, so a wrong case yields ""
            // after the EXPECT_EQ above has already failed.
            return error.getIf<ImportDestinationError::Unavailable>() ? error.getIf<ImportDestinationError::Unavailable>()->text : "";
        }
        ADD_FAILURE() << "no error";
        return "";
    }

    // Builds a folder-kind configuration from fixed bookmark bytes {1, 2, 3} and a path that need
    // not exist. This works because building a destination is expected to touch no disk (see the
    // last test). The default path is the one later tests check identifiers against.
    DestinationConfiguration folderConfiguration(std::map<std::string, std::string> options, std::string path = "/Users/a/Pictures/Import") {
        return DestinationConfiguration{ImportDestinationKind{"filesystem.directory"}, "Import",
                                        DestinationLocation::directory(Bytes{1, 2, 3}, path), std::move(options)};
    }
};

// Raw values are matched exactly and case-sensitively: "Flat" and "" both give nullopt, and
// byCaptureDay is the first listed layout.
TEST_F(FolderDestinationProviderTest, LayoutRawValuesAreExact) {
    EXPECT_EQ(rawValue(FolderLayout::byCaptureDay), "byCaptureDay");
    EXPECT_EQ(rawValue(FolderLayout::flat), "flat");
    EXPECT_EQ(folderLayoutFromRawValue("flat"), FolderLayout::flat);
    EXPECT_EQ(folderLayoutFromRawValue("byCaptureDay"), FolderLayout::byCaptureDay);
    EXPECT_EQ(folderLayoutFromRawValue("Flat"), std::nullopt);
    EXPECT_EQ(folderLayoutFromRawValue(""), std::nullopt);
    EXPECT_EQ(kAllFolderLayouts[0], FolderLayout::byCaptureDay);
}

// A default-constructed provider has no default configuration, because a folder must be chosen
// first, and its layout is byCaptureDay.
TEST_F(FolderDestinationProviderTest, ContractAnswers) {
    const Provider provider;
    EXPECT_EQ(provider.kind().rawValue, "filesystem.directory");
    EXPECT_EQ(provider.displayName(), "A folder");
    EXPECT_EQ(provider.setup(), DestinationSetup::chooseDirectory);
    EXPECT_EQ(provider.defaultConfiguration(), std::nullopt);
    EXPECT_EQ(provider.layout(), FolderLayout::byCaptureDay);
    EXPECT_EQ(Provider::layoutOptionKey, "layout");
}

// The display name is the folder's last path component, and the stored bookmark must resolve back
// to the same folder. The options map holds only the "layout" key, written from the provider's own
// layout.
TEST_F(FolderDestinationProviderTest, AChosenFolderBecomesAConfigurationWithItsBookmarkAndLayout) {
    const fs::path folder = temp.path() / "DCIM";
    fs::create_directories(folder);
    const DestinationConfiguration configuration = Provider(FolderLayout::byCaptureDay, files).configuration(folder);

    EXPECT_EQ(configuration.kind.rawValue, "filesystem.directory");
    EXPECT_EQ(configuration.displayName, "DCIM");
    const auto* directory = configuration.location.getIf<DestinationLocation::Directory>();
    ASSERT_NE(directory, nullptr);
    EXPECT_EQ(directory->path, folder.string());
    EXPECT_EQ(FolderBookmark::resolve(directory->bookmark), (ResolvedBookmark{folder, false}));
    EXPECT_EQ(configuration.options, (std::map<std::string, std::string>{{"layout", "byCaptureDay"}}));
    // The logged text embeds the bookmark's byte count, so the expected message is built from the
    // actual bookmark size rather than a fixed number.
    EXPECT_TRUE(log->has(SystemLogType::defaultType, "configuration(forDirectory:)",
                         "Configured folder destination " + folder.string() + " (" + std::to_string(directory->bookmark.size()) +
                             "-byte bookmark, layout byCaptureDay)"));

    const DestinationConfiguration flat = Provider(FolderLayout::flat, files).configuration(folder);
    EXPECT_EQ(flat.options, (std::map<std::string, std::string>{{"layout", "flat"}}));
}

// "a/./b/../b/" is standardized to "a/b" before use, and the trailing empty component does not
// become the display name, which stays "b".
TEST_F(FolderDestinationProviderTest, PathsAreStandardizedAndTheFileSystemRootKeepsItsWholePath) {
    fs::create_directories(temp.path() / "a" / "b");
    const DestinationConfiguration configuration =
        Provider(FolderLayout::byCaptureDay, files).configuration(temp.path() / "a" / "." / "b" / ".." / "b" / "");
    EXPECT_EQ(configuration.location.getIf<DestinationLocation::Directory>()->path, (temp.path() / "a" / "b").string());
    EXPECT_EQ(configuration.displayName, "b");

    // The root has no last component, so its display name falls back to the whole path "/".
    const DestinationConfiguration root = Provider(FolderLayout::byCaptureDay, files).configuration("/");
    EXPECT_EQ(root.displayName, "/");
    EXPECT_EQ(root.location.getIf<DestinationLocation::Directory>()->path, "/");
}

// A plain file and a missing path are both refused with the same message. The bookmark counter
// staying at 0 shows the folder check runs before any bookmark is made.
TEST_F(FolderDestinationProviderTest, AFileOrNothingIsNotAFolderAndNoBookmarkIsMade) {
    writeFile(temp.path() / "file.jpg", "x");
    int bookmarks = 0;
    files->bookmarkOverride = [&](const fs::path&) {
        ++bookmarks;
        return Bytes{};
    };
    for (const fs::path& path : {temp.path() / "file.jpg", temp.path() / "nothing"}) {
        const Provider provider(FolderLayout::byCaptureDay, files);
        EXPECT_EQ(unavailableText([&] { provider.configuration(path); }), path.string() + " is not a folder.");
        EXPECT_TRUE(log->has(SystemLogType::error, "configuration(forDirectory:)",
                             path.string() + " is not a folder; not configuring it as a destination"));
    }
    EXPECT_EQ(bookmarks, 0);
}

// The user-facing text names only the folder ("Pictures") and appends the error's own message. The
// error log instead carries the full path.
TEST_F(FolderDestinationProviderTest, ABookmarkFailureNamesTheFolder) {
    files->bookmarkOverride = [](const fs::path&) -> Bytes { throw FileManagerError(EACCES, "Access denied"); };
    const fs::path folder = temp.path() / "Pictures";
    fs::create_directories(folder);
    const Provider provider(FolderLayout::byCaptureDay, files);
    EXPECT_EQ(unavailableText([&] { provider.configuration(folder); }), "Pictavo could not keep access to Pictures: Access denied");
    EXPECT_TRUE(log->has(SystemLogType::error, "configuration(forDirectory:)",
                         "Could not make a security-scoped bookmark for " + folder.string() + ": Access denied"));
}

// The kind is compared exactly, so "FileSystem.Directory", differing only in case, is refused like
// an unrelated kind, and the message quotes the kind given.
TEST_F(FolderDestinationProviderTest, DestinationsOfOtherKindsOrWithoutAFolderAreRefused) {
    const Provider provider(FolderLayout::byCaptureDay, files);
    for (const std::string kind : {"apple.photos", "FileSystem.Directory"}) {
        DestinationConfiguration configuration = folderConfiguration({});
        configuration.kind = ImportDestinationKind{kind};
        EXPECT_EQ(unavailableText([&] { provider.makeDestination(configuration); }), kind + " is not filesystem.directory");
        EXPECT_TRUE(log->has(SystemLogType::error, "makeDestination(for:)",
                             "Asked to build a folder destination for a configuration of kind " + kind));
    }
    // Even with the right kind, a built-in location has no folder and is refused. The log names
    // the configuration by its display name "Import".
    DestinationConfiguration builtIn = folderConfiguration({});
    builtIn.location = DestinationLocation::builtIn();
    EXPECT_EQ(unavailableText([&] { provider.makeDestination(builtIn); }),
              "The folder destination has no folder. Choose one in Settings.");
    EXPECT_TRUE(log->has(SystemLogType::error, "makeDestination(for:)", "Folder destination Import has no folder in its configuration"));
}

// The table pairs stored options with the layout expected. Only the exact value "flat" under the
// key "layout" gives flat; a wrong case, an empty value, a missing key or another key all give
// byCaptureDay.
TEST_F(FolderDestinationProviderTest, TheStoredLayoutOptionDecidesAndAnythingButFlatIsByCaptureDay) {
    // The provider's own layout is not consulted when building.
    const Provider provider(FolderLayout::flat, files);
    const struct {
        std::map<std::string, std::string> options;
        FolderLayout layout;
    } cases[] = {
        {{{"layout", "flat"}}, FolderLayout::flat},
        {{{"layout", "byCaptureDay"}}, FolderLayout::byCaptureDay},
        {{{"layout", "Flat"}}, FolderLayout::byCaptureDay},
        {{{"layout", ""}}, FolderLayout::byCaptureDay},
        {{}, FolderLayout::byCaptureDay},
        {{{"other", "flat"}}, FolderLayout::byCaptureDay},
    };
    for (const auto& c : cases) {
        // dynamic_pointer_cast yields null if makeDestination returns some other destination type,
        // and the ASSERT then ends the test.
        const auto destination = std::dynamic_pointer_cast<FolderDestination>(provider.makeDestination(folderConfiguration(c.options)));
        ASSERT_NE(destination, nullptr);
        EXPECT_EQ(destination->layout(), c.layout);
    }
}

// Every identity here derives from the stored configuration alone. For example, ledgerKey joins
// the kind and path with "|": "filesystem.directory|/Users/a/Pictures/Import".
TEST_F(FolderDestinationProviderTest, ABuiltDestinationKeepsTheChosenPathAndTouchesNoDisk) {
    const auto destination = std::dynamic_pointer_cast<FolderDestination>(
        Provider(FolderLayout::byCaptureDay, files).makeDestination(folderConfiguration({{"layout", "flat"}})));
    ASSERT_NE(destination, nullptr);
    EXPECT_EQ(destination->kind().rawValue, "filesystem.directory");
    EXPECT_EQ(destination->displayName(), "Import");
    EXPECT_EQ(destination->instanceIdentifier(), "/Users/a/Pictures/Import");
    EXPECT_EQ(destination->chosenPath(), "/Users/a/Pictures/Import");
    EXPECT_EQ(destination->ledgerKey(), "filesystem.directory|/Users/a/Pictures/Import");
    EXPECT_EQ(destination->bookmark(), (Bytes{1, 2, 3}));
    EXPECT_TRUE(destination->trashesRemovedFiles());
    EXPECT_EQ(destination->removalNote(), "Removed files are moved to the Trash.");
    // root and index stay empty and resolveCount stays 0, showing the bookmark is not resolved
    // until later use.
    EXPECT_EQ(destination->root(), std::nullopt);
    EXPECT_EQ(destination->index(), std::nullopt);
    EXPECT_EQ(files->resolveCount, 0);
    // The info log reports the layout taken from the options ("flat"), not the provider's own
    // byCaptureDay.
    EXPECT_TRUE(log->has(SystemLogType::info, "makeDestination(for:)",
                         "Built folder destination Import at /Users/a/Pictures/Import, layout flat"));
}

}  // namespace
}  // namespace tavo::testing
