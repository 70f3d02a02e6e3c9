#pragma once

// A real sync engine over in-memory camera stores and ledgers, with this
// build's two destinations (our photo library in a temporary folder and the
// folder destination), a destination file of its own, and a destination model
// whose platform seams the test drives.

#include "Pictavo/Models/DestinationModel.hpp"
#include "Pictavo/tests/support/AppTestSupport.hpp"

#include "FolderDestination/FolderDestinationProvider.hpp"
#include "ImportPipeline/InMemoryImportLedger.hpp"
#include "Platform/PhotoLibrary/LocalPhotoLibrary.hpp"
#include "PhotosDestination/PhotosDestinationProvider.hpp"
#include "TavoService/CameraStore.hpp"
#include "TavoService/DestinationStore.hpp"
#include "TavoService/InMemoryCredentialStore.hpp"
#include "TavoService/SyncEngine.hpp"
#include "tests/support/FakeCameraLocator.hpp"
#include "tests/support/FakeCameraSourceProvider.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tavo::testing {

// The user's answers to the photo library's questions. A held prompt waits
// until the test answers.
class AnsweringPrompt final : public PhotoLibraryPrompt {
public:
    void allow(bool allows) {
        std::lock_guard lock(mutex_);
        allows_ = allows;
    }
    void hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    // Lets a held question go with this answer.
    void answer(bool allows) {
        {
            std::lock_guard lock(mutex_);
            allows_ = allows;
            held_ = false;
        }
        changed_.notify_all();
    }
    int questions() const {
        std::lock_guard lock(mutex_);
        return questions_;
    }
    // Waits until the user was asked `count` times in all.
    void waitForQuestion(int count = 1) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return questions_ >= count; });
    }

    bool askForAccess(PhotoAccessLevel) override {
        std::unique_lock lock(mutex_);
        ++questions_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return !held_; });
        return allows_;
    }
    bool confirmDeletion(std::size_t) override { return true; }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool allows_ = true;
    bool held_ = false;
    int questions_ = 0;
};

// The folder panel: records what it was asked and keeps the answer until the
// test gives it.
struct PanelStub {
    std::vector<DestinationModel::FolderPanelRequest> requests;
    DestinationModel::FolderPanelAnswer pending;

    DestinationModel::FolderPanel seam() {
        return [this](const DestinationModel::FolderPanelRequest& request, DestinationModel::FolderPanelAnswer answer) {
            requests.push_back(request);
            pending = std::move(answer);
        };
    }
    bool isOpen() const { return static_cast<bool>(pending); }
    void answer(std::optional<std::filesystem::path> folder) {
        auto answerNow = std::move(pending);
        pending = nullptr;
        answerNow(std::move(folder));
    }
};

struct DestinationFixture {
    std::filesystem::path root;
    std::shared_ptr<AnsweringPrompt> prompt = std::make_shared<AnsweringPrompt>();
    std::shared_ptr<LocalPhotoLibrary> library;
    std::shared_ptr<PhotosDestinationProvider> photos;
    std::shared_ptr<FolderDestinationProvider> folders = std::make_shared<FolderDestinationProvider>();
    std::shared_ptr<DestinationStore> destinationStore;
    std::shared_ptr<InMemoryImportLedger> ledger = std::make_shared<InMemoryImportLedger>();
    std::unique_ptr<SyncEngine> engine;
    PanelStub panel;
    std::vector<std::filesystem::path> revealed;
    std::unique_ptr<DestinationModel> model;

    // `providers`: the destination kinds of the build; none: photos, then folders.
    // `damaged`: the bytes of a destination file that could not be read; the
    // store then holds no destination until one is chosen.
    explicit DestinationFixture(std::optional<std::vector<std::shared_ptr<ImportDestinationProvider>>> providers = std::nullopt,
                                std::optional<DestinationConfiguration> stored = std::nullopt,
                                std::optional<std::string> damaged = std::nullopt) {
        root = testHome() / ("destination-" + UUID::random().uuidString());
        std::filesystem::create_directories(root / "config");
        library = std::make_shared<LocalPhotoLibrary>(root / "Photos Library", prompt);
        photos = std::make_shared<PhotosDestinationProvider>(library);
        if (damaged) {
            std::ofstream(storeFile()) << *damaged;
            destinationStore = std::make_shared<DestinationStore>(storeFile(), DestinationStore::Damaged{"unreadable"});
        } else {
            destinationStore = std::make_shared<DestinationStore>(storeFile());
        }
        if (stored) destinationStore->set(*stored);
        auto kinds = providers ? *providers
                               : std::vector<std::shared_ptr<ImportDestinationProvider>>{photos, folders};
        engine = std::make_unique<SyncEngine>(
            std::make_shared<CameraStore>(std::nullopt, std::make_shared<InMemoryCredentialStore>()), ledger, ledger,
            StagingArea(root / "Staging"), CameraSourceRegistry({std::make_shared<FakeCameraSourceProvider>()}),
            ImportDestinationRegistry(std::move(kinds)), destinationStore,
            PhotosDestinationProvider::sharedDefaultConfiguration(), std::make_shared<FakeCameraLocator>(), PresencePolicy{});
    }

    ~DestinationFixture() {
        prompt->answer(false);  // never leave a worker waiting on the user
        model.reset();
        engine.reset();
        library.reset();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    std::filesystem::path storeFile() const { return root / "config" / "destination.json"; }

    DestinationModel& makeModel() {
        DestinationModel::Seams seams;
        seams.folderPanel = panel.seam();
        seams.allowPhotosAccess = [library = library] {
            library->setAuthorizationStatus(PhotoAccessLevel::readWrite, PhotoAuthorizationStatus::authorized);
        };
        seams.revealFolder = [this](const std::filesystem::path& folder) { revealed.push_back(folder); };
        model = std::make_unique<DestinationModel>(*engine, std::move(seams));
        return *model;
    }

    std::filesystem::path makeFolder(const std::string& name) const {
        const auto folder = root / name;
        std::filesystem::create_directories(folder);
        return folder;
    }

    std::filesystem::path makeFile(const std::string& name) const {
        const auto file = root / name;
        std::ofstream(file) << "not a folder";
        return file;
    }

    // Makes the destination file impossible to write: its folder becomes a file.
    void breakStore() const {
        std::filesystem::remove_all(root / "config");
        std::ofstream(root / "config") << "in the way";
    }

    void setPhotosStatus(PhotoAuthorizationStatus status) const {
        library->setAuthorizationStatus(PhotoAccessLevel::readWrite, status);
    }

    // Refreshes and waits until the answer was applied or dropped.
    void refreshAndWait() {
        bool done = false;
        model->refresh([&] { done = true; });
        ASSERT_TRUE(processEventsUntil([&] { return done; }));
    }
};

}  // namespace tavo::testing
