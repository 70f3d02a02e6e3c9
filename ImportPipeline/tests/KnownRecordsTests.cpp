// Finding a listed file's ledger record, also after the computer changed its
// time zone (the camera's clock has none, so capture times move with it).

#include "ImportPipeline/KnownRecords.hpp"
#include "ImportPipeline/tests/PipelineTestSupport.hpp"

#include "TavoRuntime/Calendar.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace tavo::testing {
namespace {

using namespace std::chrono_literals;

// 2024-05-01 21:30:15 UTC, the capture date and recording time shared by the records below.
const Date taken = *Calendar::utc().date({2024, 5, 1, 21, 30, 15, 0});

// Size and date are optional so that a test can model an undated file. Every record is imported
// and belongs to one fixed camera and destination pair.
LedgerRecord recordOf(std::string filename, std::optional<std::int64_t> size, std::optional<Date> date) {
    LedgerRecord record;
    record.cameraKey = "camera";
    record.destinationKey = "destination";
    record.fingerprint = AssetFingerprint{std::move(filename), size, date};
    record.status = LedgerStatus::imported;
    record.recordedAt = taken;
    return record;
}

// A lookup with the same name and byte count matches when its date is the record's date shifted by
// an offset such as +6 h, −3 h 30, −3 h 45 or +26 h. It does not match at +27 h, +6 h 1 s, or a
// year later. Name case must match exactly. Undated records match only undated lookups, and a
// dated record never matches an undated lookup.
TEST(KnownRecordsTest, FindsAFileReadInAnotherTimeZoneButNoOtherShot) {
    KnownRecords known;
    known.insert(recordOf("DSC00001.ARW", 24'000'000, taken));
    known.insert(recordOf("UNDATED.JPG", 10, std::nullopt));

    struct Case {
        const char* what;
        AssetFingerprint fingerprint;
        bool found;
    };
    const Case cases[] = {
        {"the same fingerprint", {"DSC00001.ARW", 24'000'000, taken}, true},
        {"Berlin to New York", {"DSC00001.ARW", 24'000'000, taken + 6h}, true},
        {"to India, half an hour off", {"DSC00001.ARW", 24'000'000, taken - 3h - 30min}, true},
        {"to Nepal, a quarter off", {"DSC00001.ARW", 24'000'000, taken - 3h - 45min}, true},
        {"the widest gap between two zones", {"DSC00001.ARW", 24'000'000, taken + 26h}, true},
        {"a day and more later", {"DSC00001.ARW", 24'000'000, taken + 27h}, false},
        {"a second off", {"DSC00001.ARW", 24'000'000, taken + 6h + 1s}, false},
        {"a year later, the counter restarted", {"DSC00001.ARW", 24'000'000, taken + 24h * 365}, false},
        {"another size", {"DSC00001.ARW", 24'000'001, taken + 6h}, false},
        {"another name", {"DSC00002.ARW", 24'000'000, taken + 6h}, false},
        {"another letter case", {"dsc00001.arw", 24'000'000, taken}, false},
        {"no date where the record has one", {"DSC00001.ARW", 24'000'000, std::nullopt}, false},
        {"an undated record by its exact fingerprint", {"UNDATED.JPG", 10, std::nullopt}, true},
        {"an undated record is never shifted", {"UNDATED.JPG", 10, taken}, false},
    };
    for (const Case& c : cases) {
        const LedgerRecord* found = known.find(c.fingerprint);
        EXPECT_EQ(found != nullptr, c.found) << c.what;
        if (found != nullptr) {
            // A hit must be the looked-up file, not the other stored record.
            EXPECT_EQ(found->fingerprint.filename, c.fingerprint.filename) << c.what;
        }
    }
}

// Both records have the same fingerprint, so the second replaces the first and the count stays 1.
// A lookup shifted by 2 hours still reaches the replacement, whose status is excluded.
TEST(KnownRecordsTest, ALaterRecordOfTheSameFingerprintReplacesTheEarlierOne) {
    KnownRecords known;
    known.insert(recordOf("A.JPG", 10, taken));
    LedgerRecord excluded = recordOf("A.JPG", 10, taken);
    excluded.status = LedgerStatus::excluded;
    known.insert(excluded);
    EXPECT_EQ(known.size(), 1u);
    EXPECT_EQ(known.find({"A.JPG", 10, taken + 2h})->status, LedgerStatus::excluded);
}

// A ledger of a few records behind the loader, counting what it is asked.
struct CountingLoader {
    // These are the records the loader answers from. `asked` logs each call as "name/size", with
    // "-" for no size. `failing` makes each call throw, as a broken database would.
    std::vector<LedgerRecord> stored;
    std::vector<std::string> asked;
    bool failing = false;

    // The loader filters only by exact name and byte count and returns every date, so all date
    // matching is left to KnownRecords. The lambda captures `this`, so this object must outlive
    // the KnownRecords that holds the loader.
    KnownRecords::Loader loader() {
        return [this](const std::string& filename, std::optional<std::int64_t> byteCount) {
            asked.push_back(filename + "/" + (byteCount ? std::to_string(*byteCount) : "-"));
            if (failing) throw std::runtime_error("database disk image is malformed");
            std::vector<LedgerRecord> found;
            for (const auto& record : stored) {
                if (record.fingerprint.filename == filename && record.fingerprint.byteCount == byteCount)
                    found.push_back(record);
            }
            return found;
        };
    }
};

// The loader is asked once per distinct name and size. Three lookups of DSC00001.ARW/24000000
// cause one call. NEW.JPG is asked once despite two lookups, so a miss is remembered too.
// `loads()` equals the four calls, and `size()` counts only the two records actually loaded.
TEST(KnownRecordsTest, AskTheLoaderOncePerNameAndSizeAndFindWhatItGives) {
    CountingLoader ledger;
    ledger.stored = {recordOf("DSC00001.ARW", 24'000'000, taken), recordOf("UNDATED.JPG", 10, std::nullopt)};
    KnownRecords known(ledger.loader());

    ASSERT_NE(known.find({"DSC00001.ARW", 24'000'000, taken}), nullptr);
    ASSERT_NE(known.find({"DSC00001.ARW", 24'000'000, taken + 6h}), nullptr) << "read in another time zone";
    EXPECT_EQ(known.find({"DSC00001.ARW", 24'000'000, taken + 1s}), nullptr);
    EXPECT_EQ(known.find({"DSC00001.ARW", 24'000'001, taken}), nullptr);
    EXPECT_EQ(known.find({"NEW.JPG", 10, taken}), nullptr);
    EXPECT_EQ(known.find({"NEW.JPG", 10, taken}), nullptr);
    ASSERT_NE(known.find({"UNDATED.JPG", 10, std::nullopt}), nullptr);
    EXPECT_EQ(ledger.asked, (std::vector<std::string>{"DSC00001.ARW/24000000", "DSC00001.ARW/24000001", "NEW.JPG/10",
                                                      "UNDATED.JPG/10"}));
    EXPECT_EQ(known.loads(), 4u);
    EXPECT_EQ(known.size(), 2u);
}

// A record inserted before the first lookup wins. The loader is still asked once for A.JPG/10, but
// the imported record it returns does not replace the excluded one already held, so one record
// remains.
TEST(KnownRecordsTest, WhatTheRunDecidedIsNotReplacedByALaterLoad) {
    CountingLoader ledger;
    ledger.stored = {recordOf("A.JPG", 10, taken)};
    KnownRecords known(ledger.loader());
    // Decided in this run before the file was ever looked up (a dry run writes nothing to the ledger).
    LedgerRecord excluded = recordOf("A.JPG", 10, taken);
    excluded.status = LedgerStatus::excluded;
    known.insert(excluded);
    EXPECT_EQ(known.find({"A.JPG", 10, taken})->status, LedgerStatus::excluded);
    EXPECT_EQ(known.size(), 1u);
    EXPECT_EQ(ledger.asked.size(), 1u);
}

// A loader exception escapes `find` and is not remembered as an empty answer. The next lookup
// calls the loader again, which now succeeds, giving two calls in all.
TEST(KnownRecordsTest, AFailedLoadIsPassedOnAndAskedAgain) {
    CountingLoader ledger;
    ledger.stored = {recordOf("A.JPG", 10, taken)};
    ledger.failing = true;
    KnownRecords known(ledger.loader());
    EXPECT_THROW(known.find({"A.JPG", 10, taken}), std::runtime_error);
    ledger.failing = false;
    EXPECT_NE(known.find({"A.JPG", 10, taken}), nullptr) << "a failure is never taken for an unknown file";
    EXPECT_EQ(ledger.asked.size(), 2u);
}

}  // namespace
}  // namespace tavo::testing
