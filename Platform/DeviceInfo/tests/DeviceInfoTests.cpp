/*
 * Tests the device info readers. Some run on files written into a fresh temporary folder for each
 * test (DeviceInfoFiles); others run on strings and on the process environment. They cover
 * machine-id to UUID, the trimmed product name, os-release parsing with the choice of release
 * file, and the locale rules.
 */
#include "Platform/DeviceInfo/CurrentLocale.hpp"
#include "Platform/DeviceInfo/HardwareModel.hpp"
#include "Platform/DeviceInfo/OperatingSystemVersion.hpp"
#include "Platform/DeviceInfo/PlatformUUID.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace tavo {
namespace {

namespace fs = std::filesystem;

class DeviceInfoFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, so pattern then holds the name of the folder it
        // created.
        std::string pattern = (fs::temp_directory_path() / "tavo-deviceinfo-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        // The error_code overload keeps TearDown from throwing when removal fails.
        fs::remove_all(root_, ignored);
    }
    fs::path write(const std::string& name, const std::string& content) {
        const fs::path file = root_ / name;
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before its path is returned. Writing the same name again replaces the earlier content.
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }
    fs::path root_;
};

TEST_F(DeviceInfoFiles, MachineIDBecomesAnUpperCaseUUID) {
    const auto file = write("machine-id", "0123456789abcdef0123456789ABCDEF\n");
    // Dashes go after the 8th, 12th, 16th and 20th digit, and mixed-case input comes out all upper
    // case.
    EXPECT_EQ(readPlatformUUID(file), "01234567-89AB-CDEF-0123-456789ABCDEF");
}

TEST_F(DeviceInfoFiles, UnusableMachineIDsGiveNone) {
    const struct {
        const char* name;
        const char* content;
    } cases[] = {
        {"empty", ""},
        {"uninitialized", "uninitialized\n"},
        {"short", "0123456789abcdef0123456789abcde\n"},
        {"long", "0123456789abcdef0123456789abcdef0\n"},
        {"not hex", "0123456789abcdef0123456789abcdeg\n"},
        {"all zero", "00000000000000000000000000000000\n"},
        {"two lines", "0123456789abcdef0123456789abcdef\n0123456789abcdef0123456789abcdef\n"},
    };
    // Every case rewrites the same file. "uninitialized", "short" and "long" fail the 32-character
    // check. "two lines" is cut at the 64-byte read and still fails it. "all zero" is refused
    // after the hexadecimal check.
    for (const auto& c : cases) {
        EXPECT_EQ(readPlatformUUID(write("machine-id", c.content)), std::nullopt) << c.name;
    }
    EXPECT_EQ(readPlatformUUID(root_ / "missing"), std::nullopt);
}

TEST_F(DeviceInfoFiles, HardwareModelIsTheTrimmedProductName) {
    EXPECT_EQ(readHardwareModel(write("product_name", "ThinkPad X1 Carbon Gen 11\n")), "ThinkPad X1 Carbon Gen 11");
    EXPECT_EQ(readHardwareModel(write("product_name", "  \n")), "");
    EXPECT_EQ(readHardwareModel(root_ / "missing"), "");
    // Bytes are passed on as they are; the caller decides how to read them.
    EXPECT_EQ(readHardwareModel(write("product_name", "Model\xFF\n")), "Model\xFF");
}

TEST(OperatingSystemVersionParse, KeepsTheDistributionsDigits) {
    const struct {
        const char* text;
        std::optional<OperatingSystemVersion> expected;
    } cases[] = {
        {"12", OperatingSystemVersion{"12", "0", "0"}},
        {"24.04", OperatingSystemVersion{"24", "04", "0"}},
        {"3.19.1", OperatingSystemVersion{"3", "19", "1"}},
        {"1.2.3.4", OperatingSystemVersion{"1", "2", "3"}},
        {"13.1~beta", OperatingSystemVersion{"13", "1", "0"}},
        {"40.", OperatingSystemVersion{"40", "0", "0"}},
        {"rolling", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OperatingSystemVersion::parse(c.text), c.expected) << c.text;
    }
}

TEST(OperatingSystemVersionParse, ReadsVersionIDQuotedOrBare) {
    EXPECT_EQ(OperatingSystemVersion::versionID("NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n"), "12");
    EXPECT_EQ(OperatingSystemVersion::versionID("VERSION_ID=24.04\n"), "24.04");
    EXPECT_EQ(OperatingSystemVersion::versionID("VERSION_ID='3.19.1'\n"), "3.19.1");
    // The commented-out line is skipped, and BUILD_ID is not VERSION_ID.
    EXPECT_EQ(OperatingSystemVersion::versionID("# VERSION_ID=1\nID=arch\nBUILD_ID=rolling\n"), std::nullopt);
    // A key that only starts with VERSION_ID does not count.
    EXPECT_EQ(OperatingSystemVersion::versionID("VERSION_ID_LIKE=9\n"), std::nullopt);
}

TEST_F(DeviceInfoFiles, CurrentVersionFromTheFirstReadableReleaseFile) {
    const auto etc = write("etc-os-release", "ID=ubuntu\nVERSION_ID=\"24.04\"\n");
    const auto lib = write("lib-os-release", "ID=debian\nVERSION_ID=\"12\"\n");
    // Both files are readable; the first in the list wins.
    EXPECT_EQ(OperatingSystemVersion::current({etc, lib}), (OperatingSystemVersion{"24", "04", "0"}));
    // A missing file is passed over for the next one.
    EXPECT_EQ(OperatingSystemVersion::current({root_ / "missing", lib}), (OperatingSystemVersion{"12", "0", "0"}));
    // The first readable file decides, even when it names no version.
    const auto rolling = write("arch-os-release", "ID=arch\nBUILD_ID=rolling\n");
    // 0.0.0 is expected although lib holds "12", because lib is never read.
    EXPECT_EQ(OperatingSystemVersion::current({rolling, lib}), OperatingSystemVersion{});
    EXPECT_EQ(OperatingSystemVersion::current({root_ / "missing"}), OperatingSystemVersion{});
}

TEST(CurrentLocale, IdentifierWithoutEncodingOrModifier) {
    EXPECT_EQ(localeIdentifier("de_DE.UTF-8"), "de_DE");
    EXPECT_EQ(localeIdentifier("sr_RS.UTF-8@latin"), "sr_RS");
    EXPECT_EQ(localeIdentifier("fr_CA"), "fr_CA");
    EXPECT_EQ(localeIdentifier("C"), "en_US_POSIX");
    EXPECT_EQ(localeIdentifier("C.UTF-8"), "en_US_POSIX");
    EXPECT_EQ(localeIdentifier("POSIX"), "en_US_POSIX");
    EXPECT_EQ(localeIdentifier(""), "en_US_POSIX");
}

// setenv with 1 overwrites any earlier value. Empty values count as unset, so LANG decides first;
// then LC_MESSAGES and LC_ALL each take over in turn.
TEST(CurrentLocale, FollowsTheEnvironmentOnEveryCall) {
    ::setenv("LC_ALL", "", 1);
    ::setenv("LC_MESSAGES", "", 1);
    ::setenv("LANG", "nl_NL.UTF-8", 1);
    EXPECT_EQ(currentLocaleIdentifier(), "nl_NL");
    ::setenv("LC_MESSAGES", "pt_BR.UTF-8", 1);
    EXPECT_EQ(currentLocaleIdentifier(), "pt_BR");
    ::setenv("LC_ALL", "ja_JP.UTF-8", 1);
    EXPECT_EQ(currentLocaleIdentifier(), "ja_JP");
}

}  // namespace
}  // namespace tavo
