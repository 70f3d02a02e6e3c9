/*
 * Keeps the photo library's catalogue in one SQLite database: assets keyed by an autoincrementing
 * position (deleted ones keep their row and gain deleted_at), each asset's resources by ordinal,
 * and one access status per level. The constructor creates the file owner-only, switches to WAL
 * with foreign keys on, creates missing tables and adds import_key to older catalogues. Each
 * lookup and commit takes mutex_ first and runs statements built by prepare, which finalize
 * themselves; readRows turns asset rows into PhotoAssets. commit writes a whole change in one
 * transaction, rolled back and rethrown on any error.
 */
#include "Platform/PhotoLibrary/PhotoCatalogue.hpp"

#include "TavoRuntime/AtomicFile.hpp"
#include "TavoRuntime/Date.hpp"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <utility>

namespace tavo {

namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS assets (
  position INTEGER PRIMARY KEY AUTOINCREMENT,
  local_identifier TEXT NOT NULL UNIQUE,
  creation_date REAL,
  pixel_width INTEGER NOT NULL,
  pixel_height INTEGER NOT NULL,
  media_type INTEGER NOT NULL,
  hidden INTEGER NOT NULL DEFAULT 0,
  added_at REAL NOT NULL,
  deleted_at REAL
);
CREATE INDEX IF NOT EXISTS assets_by_creation_date ON assets(creation_date);
CREATE TABLE IF NOT EXISTS resources (
  asset_position INTEGER NOT NULL REFERENCES assets(position),
  ordinal INTEGER NOT NULL,
  type INTEGER NOT NULL,
  original_filename TEXT NOT NULL,
  stored_name TEXT NOT NULL,
  PRIMARY KEY (asset_position, ordinal)
);
CREATE TABLE IF NOT EXISTS access (
  level INTEGER PRIMARY KEY,
  status INTEGER NOT NULL
);
)sql";

// Added after the first catalogues were made: each resource's import key.
// Older catalogues gain the column (empty for their resources) when opened;
// older code leaves it alone.
constexpr const char* kAddImportKey = "ALTER TABLE resources ADD COLUMN import_key TEXT";
// Created only after import_key is known to exist, since an older catalogue gains that column just
// before.
constexpr const char* kImportKeyIndex =
    "CREATE INDEX IF NOT EXISTS resources_by_import_key ON resources(import_key)";

// Column order is fixed: readRows reads these by index, with position last as column 6.
constexpr const char* kAssetColumns =
    "SELECT local_identifier, creation_date, pixel_width, pixel_height, media_type, hidden, position FROM assets ";

}  // namespace

// Owns one prepared statement; the destructor finalizes it, and finalizing a null pointer, as a
// moved-from Statement holds, does nothing.
struct PhotoCatalogue::Statement {
    Statement(sqlite3* db, sqlite3_stmt* statement) : db(db), statement(statement) {}
    Statement(Statement&& other) noexcept : db(other.db), statement(std::exchange(other.statement, nullptr)) {}
    Statement(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(statement); }

    void check(int result, const char* step) const {
        if (result != SQLITE_OK) throw PhotoCatalogueError(std::string(step) + ": " + sqlite3_errmsg(db));
    }
    void bind(int index, std::string_view text) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string_view need only live through
        // this call.
        check(sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8), "bind");
    }
    void bind(int index, std::int64_t value) { check(sqlite3_bind_int64(statement, index, value), "bind"); }
    void bind(int index, double value) { check(sqlite3_bind_double(statement, index, value), "bind"); }
    void bindNull(int index) { check(sqlite3_bind_null(statement, index), "bind"); }
    // True while there is a row.
    bool step() {
        const int result = sqlite3_step(statement);
        if (result == SQLITE_ROW) return true;
        if (result == SQLITE_DONE) return false;
        throw PhotoCatalogueError(std::string("step: ") + sqlite3_errmsg(db));
    }
    void run() {
        while (step()) {
        }
        // The reset lets a statement made once be bound and run again for each row commit inserts.
        sqlite3_reset(statement);
    }
    std::string text(int column) const {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        // The length comes from sqlite3_column_bytes, so embedded NUL bytes are kept; a NULL
        // column gives an empty string.
        return bytes ? std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))) : std::string();
    }
    std::int64_t integer(int column) const { return sqlite3_column_int64(statement, column); }
    bool isNull(int column) const { return sqlite3_column_type(statement, column) == SQLITE_NULL; }
    double real(int column) const { return sqlite3_column_double(statement, column); }

    sqlite3* db;
    sqlite3_stmt* statement;
};

PhotoCatalogue::PhotoCatalogue(const std::filesystem::path& file) {
    // Owner-only, like the library's folders; the -wal and -shm files follow.
    createPrivateFileIfMissing(file);
    // FULLMUTEX lets the connection be used from more than one thread; mutex_ also serialises the
    // methods here.
    const int result = sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                                       nullptr);
    if (result != SQLITE_OK) {
        // On failure db_ may still hold a handle carrying the message, which is read before
        // closing.
        const std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(result);
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw PhotoCatalogueError("open " + file.string() + ": " + message);
    }
    try {
        // Waits up to five seconds for another connection's lock before a statement reports busy.
        sqlite3_busy_timeout(db_, 5000);
        execute("PRAGMA journal_mode=WAL");
        execute("PRAGMA foreign_keys=ON");
        execute(kSchema);
        // On a table without import_key, ALTER adds it; an older row then reads it as NULL, which
        // matches no key.
        if (!hasColumn("resources", "import_key")) {
            try {
                execute(kAddImportKey);
            } catch (const PhotoCatalogueError&) {
                // Another opening of the same catalogue may have added it first.
                if (!hasColumn("resources", "import_key")) throw;
            }
        }
        execute(kImportKeyIndex);
    } catch (...) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw;
    }
}

PhotoCatalogue::~PhotoCatalogue() { sqlite3_close_v2(db_); }

// sqlite3_exec runs every statement in `sql`, which kSchema needs; the error text it allocates is
// freed before the throw.
void PhotoCatalogue::execute(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : sqlite3_errmsg(db_);
        sqlite3_free(error);
        throw PhotoCatalogueError("execute: " + message);
    }
}

bool PhotoCatalogue::hasColumn(const char* table, std::string_view column) {
    Statement statement = prepare("SELECT name FROM pragma_table_info(?1)");
    statement.bind(1, std::string_view(table));
    while (statement.step()) {
        if (statement.text(0) == column) return true;
    }
    return false;
}

PhotoCatalogue::Statement PhotoCatalogue::prepare(const char* sql) {
    sqlite3_stmt* raw = nullptr;
    // SQLite returns a null statement for text with no SQL in it, which is treated as a failure
    // too.
    if (sqlite3_prepare_v2(db_, sql, -1, &raw, nullptr) != SQLITE_OK || raw == nullptr) {
        sqlite3_finalize(raw);
        throw PhotoCatalogueError(std::string("prepare: ") + sqlite3_errmsg(db_));
    }
    return Statement(db_, raw);
}

std::optional<PhotoAuthorizationStatus> PhotoCatalogue::accessStatus(PhotoAccessLevel level) {
    std::lock_guard lock(mutex_);
    Statement statement = prepare("SELECT status FROM access WHERE level = ?1");
    statement.bind(1, static_cast<std::int64_t>(level));
    // No row means the level was never set, which is not the same as a stored status.
    if (!statement.step()) return std::nullopt;
    return static_cast<PhotoAuthorizationStatus>(statement.integer(0));
}

void PhotoCatalogue::setAccessStatus(PhotoAccessLevel level, PhotoAuthorizationStatus status) {
    std::lock_guard lock(mutex_);
    // Upsert: the first call for a level inserts its row, and each later one replaces the status.
    Statement statement = prepare("INSERT INTO access(level, status) VALUES(?1, ?2) "
                                  "ON CONFLICT(level) DO UPDATE SET status = excluded.status");
    statement.bind(1, static_cast<std::int64_t>(level));
    statement.bind(2, static_cast<std::int64_t>(status));
    statement.run();
}

std::vector<PhotoAsset> PhotoCatalogue::readAssets(Statement& statement) {
    std::vector<PhotoAsset> result;
    for (auto& row : readRows(statement)) result.push_back(std::move(row.second));
    return result;
}

std::vector<std::pair<std::int64_t, PhotoAsset>> PhotoCatalogue::readRows(Statement& statement) {
    std::vector<std::pair<std::int64_t, PhotoAsset>> result;
    while (statement.step()) {
        PhotoAsset asset;
        asset.localIdentifier = statement.text(0);
        // Dates are stored as REAL seconds since 1970, and NULL stays an absent creation date.
        if (!statement.isNull(1)) asset.creationDate = dateFromSecondsSince1970(statement.real(1));
        asset.pixelWidth = statement.integer(2);
        asset.pixelHeight = statement.integer(3);
        asset.mediaType = static_cast<PhotoAssetMediaType>(statement.integer(4));
        asset.isHidden = statement.integer(5) != 0;
        result.emplace_back(statement.integer(6), std::move(asset));
    }
    return result;
}

std::vector<PhotoAsset> PhotoCatalogue::assets(const PhotoFetchOptions& options) {
    std::lock_guard lock(mutex_);
    const std::string sql = std::string(kAssetColumns) +
                            "WHERE deleted_at IS NULL AND (?1 = 1 OR hidden = 0) "
                            "AND (?2 = 0 OR (creation_date IS NOT NULL AND creation_date >= ?3 AND creation_date <= ?4)) "
                            "AND (?5 = 0 OR position IN (SELECT value FROM json_each(?6))) "
                            "ORDER BY position";
    // Each key is looked up as its own bound value, byte for byte as it was
    // stored: a key is data, whatever its bytes, and never passes through a
    // text encoder that would repair them.
    std::vector<std::int64_t> keyed;
    // Collects the positions of assets with a resource under any given key. A set but empty
    // importKeys list yields "[]", so the query below returns nothing; an unset one leaves ?5 at 0
    // and the key filter off.
    if (options.importKeys) {
        Statement byKey = prepare("SELECT asset_position FROM resources WHERE import_key = ?1");
        for (const std::string& key : *options.importKeys) {
            byKey.bind(1, key);
            while (byKey.step()) keyed.push_back(byKey.integer(0));
            sqlite3_reset(byKey.statement);
        }
    }
    Statement statement = prepare(sql.c_str());
    statement.bind(1, static_cast<std::int64_t>(options.includeHiddenAssets ? 1 : 0));
    statement.bind(2, static_cast<std::int64_t>(options.creationDateRange ? 1 : 0));
    // Both range ends are inclusive; an asset without a creation date is left out whenever a range
    // is given.
    statement.bind(3, options.creationDateRange ? secondsSince1970(options.creationDateRange->earliest) : 0.0);
    statement.bind(4, options.creationDateRange ? secondsSince1970(options.creationDateRange->latest) : 0.0);
    statement.bind(5, static_cast<std::int64_t>(options.importKeys ? 1 : 0));
    // Positions go in as one JSON array read back by json_each, so a position found under several
    // keys still counts once through IN.
    statement.bind(6, nlohmann::json(keyed).dump());
    return readAssets(statement);
}

std::vector<PhotoAsset> PhotoCatalogue::assets(const std::vector<std::string>& localIdentifiers) {
    std::lock_guard lock(mutex_);
    // One lookup per identifier, then the library's order.
    const std::string sql = std::string(kAssetColumns) + "WHERE deleted_at IS NULL AND local_identifier = ?1";
    Statement statement = prepare(sql.c_str());
    std::vector<std::pair<std::int64_t, PhotoAsset>> found;
    for (const std::string& identifier : localIdentifiers) {
        statement.bind(1, identifier);
        for (auto& row : readRows(statement)) found.push_back(std::move(row));
        sqlite3_reset(statement.statement);
    }
    // Duplicate identifiers are dropped after sorting: with a at position 3 and b at 7, the input
    // b, a, b gives (7,b), (3,a), (7,b), which sorts to (3,a), (7,b), (7,b) and yields a, b.
    // Unknown and deleted identifiers add nothing.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<PhotoAsset> result;
    for (auto& [position, asset] : found) {
        if (!result.empty() && result.back().localIdentifier == asset.localIdentifier) continue;
        result.push_back(std::move(asset));
    }
    return result;
}

std::vector<PhotoCatalogue::StoredResource> PhotoCatalogue::resources(const std::string& localIdentifier) {
    std::lock_guard lock(mutex_);
    // The join does not test deleted_at, so a deleted asset's resources are listed as well.
    Statement statement = prepare(
        "SELECT r.type, r.original_filename, r.stored_name, r.import_key FROM resources r "
        "JOIN assets a ON a.position = r.asset_position "
        "WHERE a.local_identifier = ?1 ORDER BY r.ordinal");
    statement.bind(1, localIdentifier);
    std::vector<StoredResource> result;
    while (statement.step()) {
        result.push_back(StoredResource{PhotoAssetResource{static_cast<PhotoAssetResourceType>(statement.integer(0)),
                                                           statement.text(1), statement.text(3)},
                                        statement.text(2)});
    }
    return result;
}

// Lists every identifier ever stored, live or deleted, each mapped to whether it is deleted.
std::map<std::string, bool> PhotoCatalogue::identifiers() {
    std::lock_guard lock(mutex_);
    Statement statement = prepare("SELECT local_identifier, deleted_at IS NOT NULL FROM assets");
    std::map<std::string, bool> result;
    while (statement.step()) result.emplace(statement.text(0), statement.integer(1) != 0);
    return result;
}

void PhotoCatalogue::commit(const std::vector<NewAsset>& added, const std::vector<std::string>& deleted, double now) {
    std::lock_guard lock(mutex_);
    // IMMEDIATE takes the write lock at the start, so a busy database fails here, before any row
    // is written.
    execute("BEGIN IMMEDIATE");
    try {
        Statement insertAsset = prepare(
            "INSERT INTO assets(local_identifier, creation_date, pixel_width, pixel_height, media_type, hidden, added_at) "
            "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        Statement insertResource = prepare(
            "INSERT INTO resources(asset_position, ordinal, type, original_filename, stored_name, import_key) "
            "VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
        for (const NewAsset& entry : added) {
            insertAsset.bind(1, entry.asset.localIdentifier);
            if (entry.asset.creationDate) {
                insertAsset.bind(2, secondsSince1970(*entry.asset.creationDate));
            } else {
                insertAsset.bindNull(2);
            }
            insertAsset.bind(3, entry.asset.pixelWidth);
            insertAsset.bind(4, entry.asset.pixelHeight);
            insertAsset.bind(5, static_cast<std::int64_t>(entry.asset.mediaType));
            insertAsset.bind(6, static_cast<std::int64_t>(entry.asset.isHidden ? 1 : 0));
            insertAsset.bind(7, now);
            insertAsset.run();
            // The new row's position comes from AUTOINCREMENT, so it is never one a deleted asset
            // had.
            const std::int64_t position = sqlite3_last_insert_rowid(db_);
            std::int64_t ordinal = 0;
            for (const StoredResource& resource : entry.resources) {
                insertResource.bind(1, position);
                // Ordinals count from 0 within each asset, in the order its resources are given.
                insertResource.bind(2, ordinal++);
                insertResource.bind(3, static_cast<std::int64_t>(resource.resource.type));
                insertResource.bind(4, resource.resource.originalFilename);
                insertResource.bind(5, resource.storedName);
                // An empty key is stored as NULL, so a lookup by key never matches resources that
                // were added without one.
                if (resource.resource.importKey.empty()) {
                    insertResource.bindNull(6);
                } else {
                    insertResource.bind(6, resource.resource.importKey);
                }
                insertResource.run();
            }
        }
        // Only live rows are marked, so deleting the same asset twice keeps the first deletion
        // time; an unknown identifier changes nothing.
        Statement markDeleted = prepare("UPDATE assets SET deleted_at = ?2 WHERE local_identifier = ?1 AND deleted_at IS NULL");
        for (const std::string& identifier : deleted) {
            markDeleted.bind(1, identifier);
            markDeleted.bind(2, now);
            markDeleted.run();
        }
        execute("COMMIT");
    } catch (...) {
        char* ignored = nullptr;
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, &ignored);
        sqlite3_free(ignored);
        throw;
    }
}

}  // namespace tavo
