// Finding a listed file's ledger record, also after the computer changed its
// time zone (the camera's clock has none, so capture times move with it).

#include "ImportPipeline/KnownRecords.hpp"
#include "ImportPipeline/tests/PipelineTestSupport.hpp"

#include "TavoRuntime/Calendar.hpp"

#include <gtest/gtest.h>

namespace tavo::testing {
namespace {

using namespace std::chrono_literals;

const Date taken = *Calendar::utc().date({2024, 5, 1, 21, 30, 15, 0});

LedgerRecord recordOf(std::string filename, std::optional<std::int64_t> size, std::optional<Date> date) {
    LedgerRecord record;
    record.cameraKey = "camera";
    record.destinationKey = "destination";
    record.fingerprint = AssetFingerprint{std::move(filename), size, date};
    record.status = LedgerStatus::imported;
    record.recordedAt = taken;
    return record;
}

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
            EXPECT_EQ(found->fingerprint.filename, c.fingerprint.filename) << c.what;
        }
    }
}

TEST(KnownRecordsTest, ALaterRecordOfTheSameFingerprintReplacesTheEarlierOne) {
    KnownRecords known;
    known.insert(recordOf("A.JPG", 10, taken));
    LedgerRecord excluded = recordOf("A.JPG", 10, taken);
    excluded.status = LedgerStatus::excluded;
    known.insert(excluded);
    EXPECT_EQ(known.size(), 1u);
    EXPECT_EQ(known.find({"A.JPG", 10, taken + 2h})->status, LedgerStatus::excluded);
}

}  // namespace
}  // namespace tavo::testing
