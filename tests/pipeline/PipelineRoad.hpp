/*
 * Builds what a pipeline test runs against: a SQLite ledger under the test's folder, wrapped by an
 * ObservedLedger, and either a folder destination on disk or a local photo library. A camera
 * source is passed to each run. Each run makes a fresh coordinator over the same ledger, staging
 * area and destination, so anything carried from one run to the next lives only in those. Tests
 * read records straight from the SQLite ledger, not through the wrapper.
 */
#pragma once

// One camera (the fake source), the SQLite ledger and a real destination:
// the folder destination on the real file system, or the photos destination
// on our photo library. Each destination knows where a ledger record's files
// lie, so tests can look at them.

#include "ImportPipeline/tests/CoordinatorTestSupport.hpp"

#include "FolderDestination/FolderDestination.hpp"
#include "FolderDestination/SystemFolderFileManager.hpp"
#include "PhotosDestination/PhotosLibraryDestination.hpp"
#include "Platform/PhotoLibrary/LocalPhotoLibrary.hpp"
#include "Platform/PhotoLibrary/tests/AgreeingUser.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavo::testing {

enum class DestinationKind { folder, photoLibrary };

// Gives the parameter's part of a test name, as in the TimeZoneChangeTest instantiation, where
// gtest accepts only letters, digits and underscores.
inline std::string kindName(DestinationKind kind) { return kind == DestinationKind::folder ? "folder" : "photoLibrary"; }

// A ledger that forwards everything and calls `onRecord` before each write.
class ObservedLedger final : public ImportLedger {
public:
    ObservedLedger(std::shared_ptr<ImportLedger> inner, std::function<void(const LedgerRecord&)> onRecord)
        : inner_(std::move(inner)), onRecord_(std::move(onRecord)) {}

    std::vector<LedgerRecord> records(const std::string& c, const std::string& d) override { return inner_->records(c, d); }
    std::vector<LedgerRecord> recordsOfFile(const std::string& c, const std::string& d, const std::string& filename,
                                            std::optional<std::int64_t> byteCount) override {
        return inner_->recordsOfFile(c, d, filename, byteCount);
    }
    void record(const LedgerRecord& record) override {
        // The callback runs before the inner write, so it sees each record before the SQLite
        // ledger holds it; a callback that throws keeps that record out of the ledger.
        onRecord_(record);
        inner_->record(record);
    }
    std::optional<ScanState> scanState(const std::string& c, const std::string& d) override { return inner_->scanState(c, d); }
    void saveScanState(const ScanState& s) override { inner_->saveScanState(s); }
    std::vector<GroupScanState> groupStates(const std::string& c, const std::string& d) override {
        return inner_->groupStates(c, d);
    }
    void saveGroupState(const GroupScanState& s) override { inner_->saveGroupState(s); }
    void removeGroupState(const std::string& c, const std::string& d, const std::string& g) override {
        inner_->removeGroupState(c, d, g);
    }
    std::vector<LedgerRecord> flaggedRecords(const std::string& c, const std::string& d) override {
        return inner_->flaggedRecords(c, d);
    }
    std::optional<std::string> lastRunID(const std::string& c, const std::string& d) override { return inner_->lastRunID(c, d); }
    std::vector<LedgerRecord> records(const std::string& r, const std::string& c, const std::string& d) override {
        return inner_->records(r, c, d);
    }

private:
    std::shared_ptr<ImportLedger> inner_;
    std::function<void(const LedgerRecord&)> onRecord_;
};

// Everything a run needs, under one temporary folder.
struct PipelineRoad {
    // The default callback does nothing; the ledger file is directory/ledger.sqlite, the path
    // tests hand to removeLedgerRows.
    PipelineRoad(DestinationKind kind, const fs::path& directory,
                 std::function<void(const LedgerRecord&)> onRecord = [](const LedgerRecord&) {})
        : staging(directory / "Staging"),
          ledger(std::make_shared<SQLiteImportLedger>(directory / "ledger.sqlite")),
          observed(std::make_shared<ObservedLedger>(ledger, std::move(onRecord))) {
        if (kind == DestinationKind::folder) {
            // Only the folder kind sets folderRoot and only the photo kind sets library; filesOf
            // and storedFileCount tell the kinds apart by whether library is null.
            folderRoot = directory / "Pictures";
            fs::create_directories(folderRoot);
            auto files = std::make_shared<SystemFolderFileManager>(Trash(directory / "Trash"));
            // Laid out by capture day, so a file dated 2024-05-10 lands in Pictures/2024-05-10.
            destination = std::make_shared<FolderDestination>("Pictures", files->bookmarkData(folderRoot), folderRoot.string(),
                                                              FolderLayout::byCaptureDay, files);
        } else {
            library = std::make_shared<LocalPhotoLibrary>(directory / "Photos Library", std::make_shared<AgreeingUser>());
            // Grants read-write access before any run.
            library->setAuthorizationStatus(PhotoAccessLevel::readWrite, PhotoAuthorizationStatus::authorized);
            destination = std::make_shared<PhotosLibraryDestination>(library);
        }
    }

    RunOutcome run(const std::shared_ptr<CameraSource>& source, ImportRunOptions options) {
        // The coordinator writes through the observed ledger, so every record it makes reaches
        // onRecord.
        ImportCoordinator coordinator(source, destination, observed, staging, std::move(options));
        return drive(coordinator);
    }

    std::vector<LedgerRecord> records(const CameraSource& source) const {
        // Keyed by the camera identity's ledger key and the destination's.
        return ledger->records(source.configuration().identity.ledgerKey(), destination->ledgerKey());
    }

    // The files a record's identifier stands for.
    std::vector<fs::path> filesOf(const LedgerRecord& record) const {
        // In a library the identifier names an asset; otherwise it is a path relative to
        // folderRoot, such as Undated/C0001.MP4.
        if (!record.externalIdentifier) return {};
        if (library) return library->resourceFiles(*record.externalIdentifier);
        return {folderRoot / *record.externalIdentifier};
    }

    // Every file the destination holds (photo library: every asset's files).
    std::size_t storedFileCount() const {
        // The library keeps its files under Resources in its folder.
        const fs::path where = library ? library->folder() / "Resources" : folderRoot;
        std::size_t count = 0;
        for (const auto& entry : fs::recursive_directory_iterator(where)) count += entry.is_regular_file() ? 1 : 0;
        return count;
    }

    StagingArea staging;
    std::shared_ptr<SQLiteImportLedger> ledger;
    std::shared_ptr<ObservedLedger> observed;
    fs::path folderRoot;
    std::shared_ptr<LocalPhotoLibrary> library;
    std::shared_ptr<ImportDestination> destination;
};

// Every other option keeps its default; tests switch on includeVideos or deepScan on the copy.
inline ImportRunOptions importEverything() {
    ImportRunOptions options;
    options.selection = ImportSelection::everything();
    return options;
}

}  // namespace tavo::testing
