// The program as it ships when things go wrong around an import: the camera
// going away in the middle of it, a quit while the photo library's question
// is still open, a quit while files are delivered.

#include "tests/program/ProgramHarness.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace tavo::program {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLostText = "the connection to the camera was lost";

// The camera closes the link while the program pulls its files: the run is
// recorded with the lost-connection text, not as a request the camera
// rejected, and the program stays up.
TEST(ProgramEndToEnd, ACameraLostMidImportIsRecordedAsALostConnection) {
    PrivateProfile profile("camera-lost");
    START_KEYRING_OR_SKIP(profile);
    // Three 1 MiB files; the link closes halfway through the card, well past
    // the connection's set-up.
    SimulatedCamera camera(profile, {.files = 3, .fileSize = 1024 * 1024, .dropAfterBytes = 1536 * 1024});
    CAMERA_OR_SKIP(camera);
    profile.registerCamera(camera, profile.home() / "Imported");

    RunningProgram program(profile, {"--auto-import=all"});
    ASSERT_TRUE(program.waitForLog("AUTO: import task finished")) << diagnostics(profile, program);
    ASSERT_TRUE(waitUntil([&] { return !recordedRuns(profile).empty(); })) << diagnostics(profile, program);
    const auto run = recordedRuns(profile).back();
    EXPECT_EQ(run.outcome, "failed");
    EXPECT_LT(run.imported, 3);
    EXPECT_NE(run.error.find(kLostText), std::string::npos) << run.error << diagnostics(profile, program);
    EXPECT_EQ(run.error.find("Api_InvalidCalled"), std::string::npos) << run.error;
    EXPECT_EQ(run.error.find("rejected a request as invalid"), std::string::npos) << run.error;
    // What the user is told names the loss too (the SDK's own code stays in its diagnostic lines).
    EXPECT_EQ(program.logCount(std::string("AUTO: import failed: Could not reach the camera at ") + camera.address() +
                               ": " + kLostText),
              1)
        << diagnostics(profile, program);
    EXPECT_EQ(program.logCount("rejected a request as invalid"), 0) << diagnostics(profile, program);
    EXPECT_TRUE(program.running()) << diagnostics(profile, program);
    EXPECT_EQ(program.terminate(), 0) << diagnostics(profile, program);
}

// Without a destination file the photo library is the destination, and its
// access was never decided: the import waits for the user's answer. A quit
// then ends the wait and the program.
TEST(ProgramEndToEnd, AQuitWhileThePhotoLibraryQuestionIsOpenEndsTheProgram) {
    PrivateProfile profile("photos-question");
    START_KEYRING_OR_SKIP(profile);
    SimulatedCamera camera(profile, {.files = 2});
    CAMERA_OR_SKIP(camera);
    profile.registerCamera(camera, profile.home() / "Imported");
    fs::remove(profile.destinationFile());

    RunningProgram program(profile, {"--auto-import=all"});
    ASSERT_TRUE(program.waitForLog("AUTO: importing all from ")) << diagnostics(profile, program);
    // The run's first line; preparing the library, which asks, follows at once.
    ASSERT_TRUE(program.waitForLog(" starting: ")) << diagnostics(profile, program);

    EXPECT_EQ(program.terminate(), 0) << diagnostics(profile, program);
    const auto log = profile.logText();
    EXPECT_NE(log.find("Quit requested; tearing the engine down first"), std::string::npos) << log;
    EXPECT_NE(log.find("Engine torn down in "), std::string::npos) << log;
    EXPECT_NE(log.find("Teardown complete in "), std::string::npos) << log;
    EXPECT_EQ(log.find("Photos library ready"), std::string::npos) << "nobody said yes" << log;
    EXPECT_EQ(ledgerRecordCount(profile), 0);
}

// A quit while files are pulled and delivered: the run's thread, its delivery
// lane and the engine's tasks all end before the program does, which a
// sanitized build would report otherwise. What was recorded was delivered.
TEST(ProgramEndToEnd, AQuitWhileFilesAreDeliveredEndsTheProgramCleanly) {
    PrivateProfile profile("quit-mid-import");
    START_KEYRING_OR_SKIP(profile);
    SimulatedCamera camera(profile, {.files = 24, .fileSize = 1024 * 1024});
    CAMERA_OR_SKIP(camera);
    profile.registerCamera(camera, profile.home() / "Imported");

    RunningProgram program(profile, {"--auto-import=all"});
    ASSERT_TRUE(program.waitForLog("Delivered ")) << diagnostics(profile, program);

    EXPECT_EQ(program.terminate(), 0) << diagnostics(profile, program);
    const auto log = profile.logText();
    EXPECT_NE(log.find("Engine torn down in "), std::string::npos) << log;
    std::size_t delivered = 0;
    for (const auto& entry : fs::recursive_directory_iterator(profile.home() / "Imported")) {
        if (entry.is_regular_file() && !entry.path().filename().string().starts_with(".")) ++delivered;
    }
    EXPECT_GE(delivered, static_cast<std::size_t>(ledgerRecordCount(profile)));
}

}  // namespace
}  // namespace tavo::program
