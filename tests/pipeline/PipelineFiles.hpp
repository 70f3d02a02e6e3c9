#pragma once

// Files of a pipeline test: what a stored file holds, and the ledger losing
// its rows.

#include "TavoRuntime/Bytes.hpp"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tavo::testing {

inline Bytes contentsOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// As when the process died after a destination saved a file and before the
// record was written.

inline void removeLedgerRows(const std::filesystem::path& database) {
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(database.c_str(), &handle), SQLITE_OK);
    char* message = nullptr;
    const int result =
        sqlite3_exec(handle, "DELETE FROM records; DELETE FROM scans; DELETE FROM group_scans;", nullptr, nullptr, &message);
    const std::string error = message ? message : "";
    sqlite3_free(message);
    sqlite3_close(handle);
    ASSERT_EQ(result, SQLITE_OK) << error;
}

}  // namespace tavo::testing
