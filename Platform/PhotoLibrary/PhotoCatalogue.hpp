#pragma once

#include "Platform/PhotoLibrary/PhotoAsset.hpp"
#include "Platform/PhotoLibrary/PhotoAssetResource.hpp"
#include "Platform/PhotoLibrary/PhotoAuthorization.hpp"
#include "Platform/PhotoLibrary/PhotoFetchOptions.hpp"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

namespace tavo {

// A failure of the catalogue database; what() names the step and SQLite's message.
class PhotoCatalogueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The local photo library's catalogue: one SQLite database (write-ahead log)
// with three tables.
//   assets(position INTEGER PRIMARY KEY AUTOINCREMENT -- the library's order,
//          local_identifier TEXT UNIQUE, creation_date REAL NULL -- seconds since 1970,
//          pixel_width, pixel_height, media_type INTEGER, hidden INTEGER,
//          added_at REAL, deleted_at REAL NULL -- set when moved to "recently deleted")
//   resources(asset_position, ordinal, type INTEGER, original_filename TEXT,
//          stored_name TEXT -- the file's name inside the asset's folder,
//          import_key TEXT NULL -- the adder's key; added to older catalogues on opening)
//   access(level INTEGER PRIMARY KEY, status INTEGER)
// Every value reaches SQLite through a bound parameter. Calls are serialised by
// a mutex; each write is one transaction.
class PhotoCatalogue {
public:
    struct StoredResource {
        PhotoAssetResource resource;
        std::string storedName;
    };
    struct NewAsset {
        PhotoAsset asset;
        std::vector<StoredResource> resources;
    };

    // Opens or creates the database. Throws PhotoCatalogueError.
    explicit PhotoCatalogue(const std::filesystem::path& file);
    ~PhotoCatalogue();

    PhotoCatalogue(const PhotoCatalogue&) = delete;
    PhotoCatalogue& operator=(const PhotoCatalogue&) = delete;

    std::optional<PhotoAuthorizationStatus> accessStatus(PhotoAccessLevel level);
    void setAccessStatus(PhotoAccessLevel level, PhotoAuthorizationStatus status);

    // Assets not deleted, in the library's order.
    std::vector<PhotoAsset> assets(const PhotoFetchOptions& options);
    std::vector<PhotoAsset> assets(const std::vector<std::string>& localIdentifiers);
    std::vector<StoredResource> resources(const std::string& localIdentifier);
    // Every identifier the catalogue knows, live or deleted, with whether it is deleted.
    std::map<std::string, bool> identifiers();

    // Adds the new assets and marks the deleted ones in one transaction: all
    // or nothing. `deletedAt` is seconds since 1970.
    void commit(const std::vector<NewAsset>& added, const std::vector<std::string>& deleted, double now);

private:
    struct Statement;
    Statement prepare(const char* sql);
    void execute(const char* sql);
    bool hasColumn(const char* table, std::string_view column);
    std::vector<PhotoAsset> readAssets(Statement& statement);
    std::vector<std::pair<std::int64_t, PhotoAsset>> readRows(Statement& statement);

    std::mutex mutex_;
    sqlite3* db_ = nullptr;
};

}  // namespace tavo
