// A run killed at a random moment leaves nothing that the next run cannot
// repair: every file ends up in the folder exactly once, and the ledger
// matches the folder. The run is killed in a child process (this binary,
// started again to run only the child test below).

#include "ImportPipeline/tests/CoordinatorTestSupport.hpp"

#include "FolderDestination/FolderDestination.hpp"
#include "FolderDestination/SystemFolderFileManager.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <random>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Measures how many events a full import of a fixed three-day card emits, then fifty times starts
// this test binary again as a child that raises SIGKILL after a random event number. Each time it
// runs a normal import over whatever the child left behind. The child gets its working directory
// and kill point only through two environment variables, so in an ordinary test run the child test
// skips itself. Each trial compares the files under Pictures and the ledger's external identifiers
// against one fixed multiset. The random seed appears in every trace, so a failing trial names its
// seed and kill point.
extern char** environ;

namespace tavo::testing {
namespace {

constexpr const char* kDirectoryVariable = "PICTAVO_CRASH_DIRECTORY";
constexpr const char* kKillAfterVariable = "PICTAVO_CRASH_KILL_AFTER";

// Nine files across three capture days; some names share a stem (B, E) with different extensions.
const std::vector<CardFolder>& card() {
    static const std::vector<CardFolder> folders{
        {DayKey{2024, 5, 1}, {"A.JPG", "B.ARW", "B.JPG"}},
        {DayKey{2024, 5, 2}, {"C.JPG", "D.MP4", "E.HEIC", "E.ARW"}},
        {DayKey{2024, 5, 3}, {"F.JPG", "G.JPG"}},
    };
    return folders;
}

// Root-relative paths a finished run must leave, one per card file under its capture-day folder. A
// multiset is used so that a file present twice shows up as a mismatch instead of collapsing into
// one entry.
const std::multiset<std::string>& expectedFiles() {
    static const std::multiset<std::string> files{"2024-05-01/A.JPG", "2024-05-01/B.ARW", "2024-05-01/B.JPG",
                                                  "2024-05-02/C.JPG", "2024-05-02/D.MP4", "2024-05-02/E.HEIC",
                                                  "2024-05-02/E.ARW", "2024-05-03/F.JPG", "2024-05-03/G.JPG"};
    return files;
}

// Everything one run needs, on disk under `directory`.
struct Installation {
    // Initialisation follows declaration order (root, files, staging), so root exists as a path
    // before the body creates the folder and the destination takes bookmark data for it. The
    // ledger lives at ledger.sqlite in the same directory, so a second Installation over a killed
    // child's directory reopens that child's folder and ledger.
    explicit Installation(const fs::path& directory)
        : root(directory / "Pictures"),
          files(std::make_shared<SystemFolderFileManager>(Trash(directory / "Trash"))),
          staging(directory / "Staging") {
        fs::create_directories(root);
        destination = std::make_shared<FolderDestination>("Pictures", files->bookmarkData(root), root.string(),
                                                          FolderLayout::byCaptureDay, files);
        ledger = std::make_shared<SQLiteImportLedger>(directory / "ledger.sqlite");
        source = std::make_shared<FakeCameraSource>(makeCameraConfiguration());
        for (const auto& folder : card()) source->addGroup(groupOf(folder), assetsOf(folder));
        source->connect(CameraEndpoint::network("192.0.2.10"), {});
    }

    // Every run, child or repairing, uses the same options, with an explicit everything selection.
    ImportCoordinator coordinator() {
        ImportRunOptions options;
        options.selection = ImportSelection::everything();
        return ImportCoordinator(source, destination, ledger, staging, options);
    }

    // Walks the whole tree and records regular files as root-relative paths with forward slashes;
    // names starting with a dot are not counted.
    std::multiset<std::string> onDisk() const {
        std::multiset<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (!entry.is_regular_file() || entry.path().filename().string().starts_with(".")) continue;
            found.insert(fs::relative(entry.path(), root).generic_string());
        }
        return found;
    }
    // Collects the external identifier of every ledger row for this camera and destination,
    // skipping rows without one. The test compares these with folder paths, so each identifier is
    // expected to equal the file's root-relative path.
    std::multiset<std::string> inLedger() const {
        std::multiset<std::string> paths;
        for (const auto& record : ledger->records(source->configuration().identity.ledgerKey(), destination->ledgerKey())) {
            if (record.externalIdentifier) paths.insert(*record.externalIdentifier);
        }
        return paths;
    }

    fs::path root;
    std::shared_ptr<SystemFolderFileManager> files;
    StagingArea staging;
    std::shared_ptr<FolderDestination> destination;
    std::shared_ptr<ImportLedger> ledger;
    std::shared_ptr<FakeCameraSource> source;
};

// Runs only when started by the crash test: imports until the chosen event
// arrives, then dies on the spot while the run's thread is somewhere inside.
TEST(ImportCrashChild, RunsUntilKilled) {
    // Both variables are set only by runKilledChild; without them this is an ordinary test run.
    const char* directory = std::getenv(kDirectoryVariable);
    const char* killAfter = std::getenv(kKillAfterVariable);
    if (directory == nullptr || killAfter == nullptr) GTEST_SKIP() << "started only by the crash test";
    // UTC makes the day folders match expectedFiles whatever the machine's zone is.
    Calendar::setCurrentTimeZone("UTC");
    Installation installation{fs::path(directory)};
    auto coordinator = installation.coordinator();
    auto stream = coordinator.run();
    // strtol gives 0 for text it cannot parse; seen is already 1 at the first comparison, so a
    // limit of 0 never fires and the run finishes normally.
    const long limit = std::strtol(killAfter, nullptr, 10);
    long seen = 0;
    while (stream.next()) {
        // SIGKILL cannot be caught, so no destructor, flush or rollback runs, and the
        // coordinator's work stops mid-step. If the run emits fewer events than limit, the child
        // exits normally instead.
        if (++seen == limit) ::raise(SIGKILL);
    }
}

// Returns the raw waitpid status of the child, or -1 if it could not be spawned or waited for.
int runKilledChild(const fs::path& directory, int killAfter) {
    // On Linux this link names the running executable, so the child is this same test binary.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=ImportCrashChild.RunsUntilKilled";
    std::vector<std::string> environment;
    // The child gets the parent's whole environment plus the two crash variables. envp points into
    // these strings, so environment must outlive the spawn.
    for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
    environment.push_back(std::string(kDirectoryVariable) + "=" + directory.string());
    environment.push_back(std::string(kKillAfterVariable) + "=" + std::to_string(killAfter));
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    // argv needs mutable char pointers, hence the local copies of self and filter.
    std::string program = self;
    char* argv[] = {program.data(), filter.data(), nullptr};
    // The child's own test report would only clutter this one.
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    // Only stdout is redirected; stderr still reaches the parent's output.
    const int spawned = ::posix_spawn(&child, self.c_str(), &actions, nullptr, argv, envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    // Blocks until the child ends, whether it was killed or exited.
    if (::waitpid(child, &status, 0) != child) return -1;
    return status;
}

TEST(ImportCrash, ARunKilledAnywhereIsRepairedByTheNextRun) {
    Calendar::setCurrentTimeZone("UTC");
    // The number of events of a whole run of the card bounds the kill points.
    int eventsOfAWholeRun = 0;
    {
        TemporaryFolder scratch;
        Installation installation{scratch.path()};
        auto coordinator = installation.coordinator();
        const auto outcome = drive(coordinator);
        ASSERT_FALSE(outcome.error);
        eventsOfAWholeRun = static_cast<int>(outcome.events.size());
    }
    // A fresh seed on every run; it goes into each SCOPED_TRACE so a failure can be traced to it.
    const auto seed = std::random_device{}();
    std::mt19937 random(seed);
    // Kill points cover every event of a whole run, from the first through the last.
    std::uniform_int_distribution<int> killPoint(1, eventsOfAWholeRun);
    int killed = 0;
    for (int trial = 0; trial < 50; ++trial) {
        const int killAfter = killPoint(random);
        SCOPED_TRACE(fmt::format("seed {}, trial {}, killed after event {}", seed, trial, killAfter));
        TemporaryFolder directory;
        const int status = runKilledChild(directory.path(), killAfter);
        ASSERT_NE(status, -1);
        // A child that was not killed is still repaired and checked, but it does not add to the
        // count checked at the end.
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ++killed;

        // Opens the child's folder, ledger and staging area in the same directory for the
        // repairing run.
        Installation installation{directory.path()};
        {
            // The coordinator is scoped so it is destroyed before the folder and ledger are read.
            auto coordinator = installation.coordinator();
            ASSERT_FALSE(drive(coordinator).error);
        }
        EXPECT_EQ(installation.onDisk(), expectedFiles());
        EXPECT_EQ(installation.inLedger(), expectedFiles());
        waitUntilReleased(installation.source);
    }
    // Every trial must really have died part-way for the test to mean anything.
    EXPECT_EQ(killed, 50);
    // Resets the process-wide zone to the default for later tests.
    Calendar::setCurrentTimeZone(std::nullopt);
}

}  // namespace
}  // namespace tavo::testing
