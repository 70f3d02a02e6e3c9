/*
 * Exercises DestinationStore, which holds one optional DestinationConfiguration, loads it from a
 * JSON file when built, writes it back on set, and announces each set on its changes() stream. The
 * tests cover the memory-only mode, the exact file text, which files load and which make
 * construction throw, and that a failed write changes nothing. They also cover the damaged mode,
 * in which nothing is in force until a set moves the old file aside under a free name.
 */
#include "TavoService/DestinationStore.hpp"

#include "TavoService/tests/StoreTestSupport.hpp"
#include "tests/support/LogCapture.hpp"

#include "TavoRuntime/DecodingError.hpp"

#include <gtest/gtest.h>

namespace tavo {
namespace {

using namespace tavo::testing;

// Counts the signals buffered so far without waiting. tryNext returns empty once nothing is
// queued, so the result is the number of announcements since the last drain.
std::size_t drainDestinationChanges(AsyncStream<Signal>& stream) {
    std::size_t count = 0;
    while (stream.tryNext()) ++count;
    return count;
}

// A directory destination with a bookmark, a path and one option, so every field of the file
// format gets written.
DestinationConfiguration folderDestination() {
    return DestinationConfiguration{ImportDestinationKind{"filesystem.directory"}, "Pictures",
                                    DestinationLocation::directory(Bytes{0xFB, 0xFF, 0x01}, "/home/ana/Pictures"),
                                    {{"layout", "byDay"}}};
}

// A built-in location with no options. describe prints no "at" part for it.
DestinationConfiguration libraryDestination() {
    return DestinationConfiguration{ImportDestinationKind{"apple.photos"}, "Photo Library", DestinationLocation::builtIn(), {}};
}

class DestinationStoreTest : public ::testing::Test {
protected:
    std::unique_ptr<DestinationStore> makeStore() {
        // Each call builds a new store over the same file, which is how the tests reread what an
        // earlier store wrote.
        return std::make_unique<DestinationStore>(folder_.file("destination.json"));
    }
    std::string fileText() { return readText(folder_.realFile("destination.json")); }
    bool logged(const std::string& level, const std::string& message) { return logs_.contains("store", level, message); }
    std::string path() { return folder_.file("destination.json").string(); }

    LogCapture logs_;
    StoreFolder folder_;
};

TEST_F(DestinationStoreTest, Describe) {
    EXPECT_EQ(DestinationStore::describe(std::nullopt), "not chosen (built-in default)");
    EXPECT_EQ(DestinationStore::describe(folderDestination()), "Pictures [filesystem.directory] at /home/ana/Pictures");
    EXPECT_EQ(DestinationStore::describe(libraryDestination()), "Photo Library [apple.photos]");
}

TEST_F(DestinationStoreTest, WithoutAFileNothingReachesTheDiskButChangesAreAnnounced) {
    // With no file, the store still holds the value and signals each set, but the folder must stay
    // empty.
    DestinationStore store(std::nullopt);
    EXPECT_TRUE(logged("INFO", "Destination store kept in memory only"));
    auto changes = store.changes();
    store.set(folderDestination());
    EXPECT_EQ(store.destination(), folderDestination());
    EXPECT_EQ(drainDestinationChanges(changes), 1u);
    EXPECT_TRUE(folder_.entries().empty());
}

TEST_F(DestinationStoreTest, NoFileMeansNotChosenAndTheFirstSetCreatesTheFile) {
    auto store = makeStore();
    EXPECT_EQ(store->destination(), std::nullopt);
    EXPECT_TRUE(logged("INFO", "No destination file at " + path() + "; the built-in default applies"));
    auto changes = store->changes();

    store->set(folderDestination());
    EXPECT_EQ(drainDestinationChanges(changes), 1u);
    EXPECT_TRUE(logged("NOTICE", "Destination changed from not chosen (built-in default) to Pictures "
                                 "[filesystem.directory] at /home/ana/Pictures"));
    // The expected text pins the writer's layout: sorted keys, two-space indent, " : " separators
    // and no final newline. The DEBUG line checked below reports the byte count of exactly this
    // text.
    const std::string expected = R"({
  "destination" : {
    "displayName" : "Pictures",
    "kind" : "filesystem.directory",
    "location" : {
      "directory" : {
        "bookmark" : "+/8B",
        "path" : "/home/ana/Pictures"
      }
    },
    "options" : {
      "layout" : "byDay"
    }
  },
  "version" : 1
})";
    EXPECT_EQ(fileText(), expected);
    EXPECT_TRUE(logged("DEBUG", "Wrote the destination, " + std::to_string(expected.size()) + " bytes, destination.json"));

    // Clearing the logs makes sure the INFO line checked next comes from the reloaded store.
    logs_.clear();
    auto reloaded = makeStore();
    EXPECT_EQ(reloaded->destination(), folderDestination());
    EXPECT_TRUE(logged("INFO", "Loaded the destination from " + path() +
                                   ": Pictures [filesystem.directory] at /home/ana/Pictures"));

    // Back to none: only the version remains.
    store->set(std::nullopt);
    // Setting none keeps the file with only its version rather than deleting it, and a new store
    // reads that file as not chosen.
    EXPECT_EQ(fileText(), "{\n  \"version\" : 1\n}");
    EXPECT_EQ(makeStore()->destination(), std::nullopt);
}

TEST_F(DestinationStoreTest, AnUnchangedValueIsOnlyLoggedButStillAnnounced) {
    auto store = makeStore();
    auto changes = store->changes();
    store->set(std::nullopt);
    EXPECT_TRUE(logged("DEBUG", "Destination unchanged: not chosen (built-in default)"));
    // No file existed, and none is created for an unchanged "not chosen".
    EXPECT_TRUE(folder_.entries().empty());
    EXPECT_EQ(drainDestinationChanges(changes), 1u);

    store->set(libraryDestination());
    // The modification time is taken so the test can show that an equal value is not rewritten at
    // all.
    const auto written = fs::last_write_time(folder_.realFile("destination.json"));
    const std::string before = fileText();
    auto equal = libraryDestination();
    store->set(equal);
    EXPECT_TRUE(logged("DEBUG", "Destination unchanged: Photo Library [apple.photos]"));
    EXPECT_EQ(fileText(), before);
    EXPECT_EQ(fs::last_write_time(folder_.realFile("destination.json")), written);
    // Two signals, one for the library set and one for the equal set: an unchanged value is still
    // announced, so the signal alone does not tell a real change.
    EXPECT_EQ(drainDestinationChanges(changes), 2u);
}

TEST_F(DestinationStoreTest, FileVariationsOnReading) {
    struct Case {
        const char* name;
        std::string contents;
        std::optional<DestinationConfiguration> expected;
    };
    // A higher version still loads, and a null or absent destination both mean not chosen.
    const std::vector<Case> cases = {
        {"version 2", R"({"version":2,"destination":{"displayName":"Photo Library","kind":"apple.photos","location":{"builtIn":{}},"options":{}}})",
         libraryDestination()},
        {"destination null", R"({"version":1,"destination":null})", std::nullopt},
        {"destination absent", R"({"version":7})", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeText(folder_.realFile("destination.json"), c.contents);
        EXPECT_EQ(makeStore()->destination(), c.expected);
    }
}

TEST_F(DestinationStoreTest, UnusableFilesFailConstructionAndStayUntouched) {
    // Empty text, a missing version, a kind of the wrong type and truncated JSON. Each must throw
    // DecodingError, write exactly one ERROR line that gives the byte size, and leave the file as
    // it was.
    const std::vector<std::string> contents = {"", R"({"destination":null})", R"({"version":1,"destination":{"kind":1}})",
                                               R"({"version":1,)"};
    for (const auto& text : contents) {
        SCOPED_TRACE(text);
        writeText(folder_.realFile("destination.json"), text);
        logs_.clear();
        EXPECT_THROW(makeStore(), DecodingError);
        const auto entries = logs_.entries("store");
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].level, "ERROR");
        EXPECT_TRUE(entries[0].message.starts_with("Destination file at " + path() + " (" + std::to_string(text.size()) +
                                                   " bytes) could not be decoded: "))
            << entries[0].message;
        EXPECT_EQ(fileText(), text);
    }

    fs::remove(folder_.realFile("destination.json"));
    // A directory in the file's place turns the read into a filesystem_error, logged with a
    // different prefix.
    fs::create_directory(folder_.realFile("destination.json"));
    logs_.clear();
    EXPECT_THROW(makeStore(), fs::filesystem_error);
    EXPECT_TRUE(logs_.entries("store").at(0).message.starts_with("Destination file at " + path() + " could not be read: "));
}

TEST_F(DestinationStoreTest, AFailedWriteKeepsTheOldDestinationEverywhere) {
    auto store = makeStore();
    store->set(libraryDestination());
    const std::string before = fileText();
    auto changes = store->changes();
    // From here on writes fail. The store must keep its old value and the old file, and emit no
    // signal.
    folder_.makeUnwritable();

    EXPECT_THROW(store->set(folderDestination()), fs::filesystem_error);
    EXPECT_EQ(store->destination(), libraryDestination());
    EXPECT_EQ(fileText(), before);
    EXPECT_EQ(drainDestinationChanges(changes), 0u);
    EXPECT_TRUE(logs_.entries("store").back().message.starts_with("Destination file at " + path() + " could not be written: "));
}

// A damaged file is no choice: nothing is in force, the file stays as it is
// until the user chooses, and that choice keeps it beside the new file.
TEST_F(DestinationStoreTest, ADamagedFileWaitsForAChoiceWhichKeepsItAside) {
    const std::string damaged = R"({"version":1,"destination":{"kind":)";
    writeText(folder_.realFile("destination.json"), damaged);
    // The Damaged tag builds a store that loads nothing and only records the file and the reason.
    // The file text itself is not touched.
    DestinationStore store(folder_.file("destination.json"), DestinationStore::Damaged{"unexpected end of input"});
    EXPECT_EQ(store.destination(), std::nullopt);
    EXPECT_EQ(store.damagedFile(), folder_.file("destination.json"));
    EXPECT_EQ(store.damageReason(), "unexpected end of input");
    EXPECT_EQ(fileText(), damaged);
    auto changes = store.changes();

    // Choosing "none" is a choice too: it is written, not taken as unchanged.
    store.set(std::nullopt);
    EXPECT_EQ(store.damagedFile(), std::nullopt);
    EXPECT_EQ(store.damageReason(), "");
    EXPECT_EQ(drainDestinationChanges(changes), 1u);
    EXPECT_EQ(fileText(), "{\n  \"version\" : 1\n}");
    // The damaged text is moved to the path with ".damaged" appended, beside the freshly written
    // file.
    EXPECT_EQ(readText(folder_.realFile("destination.json.damaged")), damaged);
    EXPECT_TRUE(logged("NOTICE", "Destination chosen again: not chosen (built-in default); the damaged file is kept as " +
                                     path() + ".damaged"));

    // A later damage never overwrites an earlier one kept aside.
    writeText(folder_.realFile("destination.json"), "second damage");
    DestinationStore again(folder_.file("destination.json"), DestinationStore::Damaged{"x"});
    // asidePath picks the next free name. With ".damaged" already taken it yields ".damaged-2", so
    // an earlier damaged file is never overwritten.
    EXPECT_EQ(DestinationStore::asidePath(folder_.file("destination.json")), fs::path(path() + ".damaged-2"));
    again.set(libraryDestination());
    EXPECT_EQ(again.destination(), libraryDestination());
    EXPECT_EQ(readText(folder_.realFile("destination.json.damaged")), damaged);
    EXPECT_EQ(readText(folder_.realFile("destination.json.damaged-2")), "second damage");
    EXPECT_EQ(makeStore()->destination(), libraryDestination());
}

TEST_F(DestinationStoreTest, AFailedChoiceOverADamagedFileKeepsItInPlaceAndReported) {
    writeText(folder_.realFile("destination.json"), "{");
    DestinationStore store(folder_.file("destination.json"), DestinationStore::Damaged{"bad"});
    auto changes = store.changes();
    folder_.makeUnwritable();

    EXPECT_THROW(store.set(folderDestination()), fs::filesystem_error);
    // The failed set leaves the damage reported, the value unset, the file in place and the stream
    // silent.
    EXPECT_EQ(store.damagedFile(), folder_.file("destination.json"));
    EXPECT_EQ(store.destination(), std::nullopt);
    EXPECT_EQ(fileText(), "{");
    EXPECT_EQ(drainDestinationChanges(changes), 0u);
}

TEST_F(DestinationStoreTest, ADamagedFileRemovedMeanwhileDoesNotBlockTheChoice) {
    writeText(folder_.realFile("destination.json"), "{");
    DestinationStore store(folder_.file("destination.json"), DestinationStore::Damaged{"bad"});
    // The damaged file vanishes before the choice. The set still succeeds, and the log notes that
    // the file was already gone.
    fs::remove(folder_.realFile("destination.json"));
    store.set(folderDestination());
    EXPECT_EQ(store.damagedFile(), std::nullopt);
    EXPECT_EQ(makeStore()->destination(), folderDestination());
    EXPECT_TRUE(logged("NOTICE", "Destination chosen again: Pictures [filesystem.directory] at /home/ana/Pictures; the "
                                 "damaged file was gone already"));
}

TEST(DestinationStoreDefaultFileTest, SitsBesideTheCameraFile) {
    StoreFolder folder;
    // The variable is saved here and restored at the end, so the test leaves the process
    // environment as it found it.
    const char* saved = std::getenv("XDG_DATA_HOME");
    const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
    ::setenv("XDG_DATA_HOME", folder.root().c_str(), 1);
    // The default file sits in a subfolder of the data home.
    EXPECT_EQ(DestinationStore::defaultFileURL(), folder.root() / "Pictavo" / "destination.json");
    ::setenv("XDG_DATA_HOME", (folder.root() / "plain-file" / "x").c_str(), 1);
    {
        LogCapture logs;
        EXPECT_EQ(DestinationStore::defaultFileURL(), std::nullopt);
    }
    if (previous) {
        ::setenv("XDG_DATA_HOME", previous->c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
}

}  // namespace
}  // namespace tavo
