/*
 * Exercises LjSDKPreferenceManager against a preference file that lives under the configuration
 * home given by the fixture's ScopedConfigHome. Each test either lets the manager create the file
 * on first use or writes one beforehand with XpIniDict, then checks what the finders answer and
 * what is on disk afterwards. A file that will not load, or that lacks the
 * APP_AND_CAMERA_GUID_LIST dictionary, is expected to be renamed with a Preference.xml.unreadable
 * prefix and replaced by a fresh file. Other tests cover the application GUID (stored scrambled
 * through LjSDKCryptoManager and reused across instances), folder and file permissions, an
 * unusable folder, and the camera GUID list. The last two tests check LjSDKCryptoManager's
 * scrambling and alphabet directly.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <regex>
#include <set>

#include "camera-sdk/core/LjSDKCryptoManager.hpp"
#include "camera-sdk/core/LjSDKPreferenceManager.hpp"
#include "camera-sdk/core/tests/TestSupport.hpp"
#include "camera-sdk/include/DZSDK/DzError.hpp"
#include "camera-sdk/portability/XpIniDict.hpp"

namespace {

using namespace DZSDK;
namespace fs = std::filesystem;

// Two camera GUIDs in the 36-character hyphenated form; the list tests insert and delete them, and
// they must pass InsertCameraGUID's checks.
constexpr const char* kCameraA = "001a2b3c-4d5e-0007-0000-000000000000";
constexpr const char* kCameraB = "a1b2c3d4-e5f6-0011-0000-000000000000";

// home_ supplies the path() and preferenceFile() every test reads and writes; the missing-folder
// test points XDG_CONFIG_HOME back at home_.path() when it ends.
class PreferenceManagerTest : public ::testing::Test {
 protected:
  // Writes a preference file of the test's own through the typed dictionary.
  void writeFile(const std::function<void(XpIniDict&)>& fill) {
    // The parent folder is made before saving so the save has somewhere to write; a failed
    // ASSERT_EQ in this void helper returns from the helper only, and the calling test goes on.
    fs::create_directories(home_.preferenceFile().parent_path());
    XpIniDict dict;
    fill(dict);
    ASSERT_EQ(dict.SaveToFile(home_.preferenceFile().c_str()), 0U);
  }

  // rfind with start position 0 can only match at the front, so this is a prefix test; a set lets
  // tests count the moved-aside copies whatever suffix each one got.
  static std::set<std::string> movedAside(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("Preference.xml.unreadable", 0) == 0) names.insert(name);
    }
    return names;
  }

  dzsdk_test::ScopedConfigHome home_;
};

// The file is checked only after FindLogType has answered 0, and by then it must exist and hold an
// empty APP_AND_CAMERA_GUID_LIST dictionary.
TEST_F(PreferenceManagerTest, FirstQuestionCreatesFolderAndEmptyList) {
  LjSDKPreferenceManager preferences;
  EXPECT_EQ(preferences.FindLogType(), 0U);
  ASSERT_TRUE(fs::exists(home_.preferenceFile()));
  XpIniDict stored;
  ASSERT_EQ(stored.LoadFromFile(home_.preferenceFile().c_str()), 0U);
  ASSERT_NE(stored["APP_AND_CAMERA_GUID_LIST"], nullptr);
  EXPECT_EQ(stored["APP_AND_CAMERA_GUID_LIST"]->GetIniNodeType(), XpIniNodeDict);
  EXPECT_EQ(stored["APP_AND_CAMERA_GUID_LIST"]->GetSize(), 0);
}

// With nothing stored, FindTimeBeginPeriod answers 1, the other integer finders 0 and
// FindLogFilterDeviceProp an empty string. The file is then rewritten under the same manager and
// the new values show up, so the finders read the file when called rather than keeping what they
// saw first.
TEST_F(PreferenceManagerTest, IntegerFindersAndTheirDefaults) {
  LjSDKPreferenceManager preferences;
  EXPECT_EQ(preferences.FindTimeBeginPeriod(), 1U);
  EXPECT_EQ(preferences.FindWaitTimeEnumration(), 0U);
  EXPECT_EQ(preferences.FindPartialBufferSize(), 0U);
  EXPECT_EQ(preferences.FindTCPWindowSize(), 0U);
  EXPECT_EQ(preferences.FindDebugMode(), 0U);
  EXPECT_EQ(preferences.FindLogFilterDeviceProp(), "");

  writeFile([](XpIniDict& dict) {
    // The GUID list is written too, because a file without it is moved aside and replaced, which
    // would drop the values below.
    dict.AddElement("APP_AND_CAMERA_GUID_LIST", XpIniNodeDict, 0);
    dict.AddElement("VALUE_LOGTYPE", XpIniNodeInt, 0x1001);
    dict.AddElement("VALUE_ENUM_WAIT_TIME", XpIniNodeInt, 300);
    dict.AddElement("VALUE_TIME_BEGIN_PERIOD", XpIniNodeInt, 5);
    // For a string node, the text's pointer is carried through AddElement's integer argument.
    dict.AddElement("VALUE_LOG_DPFILTER", XpIniNodeString, reinterpret_cast<unsigned long long>("0x5004"));
  });
  EXPECT_EQ(preferences.FindLogType(), 0x1001U);
  EXPECT_EQ(preferences.FindWaitTimeEnumration(), 300U);
  EXPECT_EQ(preferences.FindTimeBeginPeriod(), 5U);
  EXPECT_EQ(preferences.FindLogFilterDeviceProp(), "0x5004");
}

// A file XpIniDict cannot parse is renamed with its bytes intact, and a loadable file takes its
// place.
TEST_F(PreferenceManagerTest, UnreadableFileIsMovedAsideAndReplaced) {
  fs::create_directories(home_.preferenceFile().parent_path());
  std::ofstream(home_.preferenceFile()) << "not a property list";
  LjSDKPreferenceManager preferences;
  EXPECT_EQ(preferences.FindLogType(), 0U);

  const auto aside = movedAside(home_.preferenceFile().parent_path());
  ASSERT_EQ(aside.size(), 1U);
  std::ifstream kept(home_.preferenceFile().parent_path() / *aside.begin());
  std::string content;
  std::getline(kept, content);
  EXPECT_EQ(content, "not a property list");
  XpIniDict fresh;
  EXPECT_EQ(fresh.LoadFromFile(home_.preferenceFile().c_str()), 0U);

  // A second broken file does not overwrite the first one kept aside.
  std::ofstream(home_.preferenceFile()) << "broken again";
  // The same manager meets the second broken file on its next call, so the check runs on each
  // read; finding two kept copies shows the rename picks a name not already in use.
  EXPECT_EQ(preferences.FindLogType(), 0U);
  EXPECT_EQ(movedAside(home_.preferenceFile().parent_path()).size(), 2U);
}

// A file that parses but has no APP_AND_CAMERA_GUID_LIST is handled like an unreadable one: its
// VALUE_LOGTYPE of 1 is never reported and the file is moved aside.
TEST_F(PreferenceManagerTest, FileWithoutGuidListIsReplaced) {
  writeFile([](XpIniDict& dict) { dict.AddElement("VALUE_LOGTYPE", XpIniNodeInt, 1); });
  LjSDKPreferenceManager preferences;
  EXPECT_EQ(preferences.FindLogType(), 0U);
  EXPECT_EQ(movedAside(home_.preferenceFile().parent_path()).size(), 1U);
}

// The first manager is destroyed before the second reads the GUID back, so the value must come
// from the file. Under APP_GUID it keeps the 36-character shape with hyphens at 8, 13, 18 and 23
// but differs from the clear value; hyphens survive because the scrambling leaves characters
// outside its alphabet unchanged, and requestToDecrypt restores the clear form.
TEST_F(PreferenceManagerTest, AppGuidIsMadeOnceStoredScrambledAndKept) {
  std::string first;
  {
    LjSDKPreferenceManager preferences;
    first = preferences.getAppGUID();
  }
  // getAppGUID hands out upper-case hexadecimal in 8-4-4-4-12 groups.
  EXPECT_TRUE(std::regex_match(first, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")))
      << first;
  LjSDKPreferenceManager preferences;
  const std::string stored = preferences.FindAppGUIDWithKey("APP_GUID");
  ASSERT_EQ(stored.size(), 36U);
  for (const int hyphen : {8, 13, 18, 23}) EXPECT_EQ(stored[hyphen], '-');
  EXPECT_NE(stored, first);
  EXPECT_EQ(LjSDKCryptoManager::requestToDecrypt(stored), first);
  EXPECT_EQ(preferences.getAppGUID(), first);
}

TEST_F(PreferenceManagerTest, AMissingPreferencesFolderIsMadeSoTheGuidIsKept) {
  // A fresh account: not even the Preferences folder exists.
  const fs::path config = home_.path() / "fresh-home" / ".config";
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  std::string first;
  {
    LjSDKPreferenceManager preferences;
    first = preferences.getAppGUID();
  }
  // kFolderName sits directly under the configuration home, so the file is at
  // XDG_CONFIG_HOME/kFolderName/Preference.xml.
  const fs::path file = config / LjSDKPreferenceManager::kFolderName / "Preference.xml";
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(LjSDKPreferenceManager().getAppGUID(), first) << "the next launch keeps the identifier";

  // Keeps only the permission bits of st_mode; a failed stat is reported, and the zeroed struct
  // then yields 0.
  const auto modeOf = [](const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
  };
  // Every folder made on the way, from fresh-home down to the kFolderName folder, must be
  // owner-only (0700), and the file owner read/write (0600).
  for (const fs::path& folder : {home_.path() / "fresh-home", config, file.parent_path()}) {
    EXPECT_EQ(modeOf(folder), 0700U) << folder;
  }
  EXPECT_EQ(modeOf(file), 0600U);
  ::setenv("XDG_CONFIG_HOME", home_.path().c_str(), 1);
}

// A plain file named kFolderName stands where the folder would go, so nothing can be made beneath
// it. getAppGUID still answers a 36-character value and repeats it even from a new manager, so the
// generated GUID is kept for the whole process rather than per instance; the finders fall back to
// their defaults, and camera GUIDs can be neither inserted nor found.
TEST_F(PreferenceManagerTest, UnwritableFolderKeepsOneGuidForTheProcess) {
  // A file where the folder should be: nothing can be created or written.
  std::ofstream(home_.path() / LjSDKPreferenceManager::kFolderName) << "in the way";
  LjSDKPreferenceManager preferences;
  const std::string first = preferences.getAppGUID();
  EXPECT_EQ(first.size(), 36U);
  EXPECT_EQ(preferences.getAppGUID(), first);
  EXPECT_EQ(LjSDKPreferenceManager().getAppGUID(), first);
  EXPECT_EQ(preferences.FindTimeBeginPeriod(), 1U);
  EXPECT_NE(preferences.InsertCameraGUID(kCameraA), DzErrorCode::None);
  EXPECT_FALSE(preferences.IsExistsCameraGUID(kCameraA));
}

TEST_F(PreferenceManagerTest, CameraGuidsAreAddedListedAndRemoved) {
  LjSDKPreferenceManager preferences;
  preferences.getAppGUID();
  EXPECT_FALSE(preferences.IsExistsCameraGUID(kCameraA));
  ASSERT_EQ(preferences.InsertCameraGUID(kCameraA), DzErrorCode::None);
  ASSERT_EQ(preferences.InsertCameraGUID(kCameraB), DzErrorCode::None);
  EXPECT_TRUE(preferences.IsExistsCameraGUID(kCameraA));

  // A GUID already there does not rewrite the file (saving replaces it).
  struct stat before {};
  ASSERT_EQ(stat(home_.preferenceFile().c_str(), &before), 0);
  EXPECT_EQ(preferences.InsertCameraGUID(kCameraA), DzErrorCode::None);
  struct stat after {};
  ASSERT_EQ(stat(home_.preferenceFile().c_str(), &after), 0);
  // A rewrite would leave a file with a new inode; an equal st_ino shows the duplicate insert
  // saved nothing.
  EXPECT_EQ(before.st_ino, after.st_ino);

  // The test does not depend on GetAllCameraGUID's order; both sides are compared as sets.
  const auto all = preferences.GetAllCameraGUID();
  EXPECT_EQ(std::set<std::string>(all.begin(), all.end()), (std::set<std::string>{kCameraA, kCameraB}));

  EXPECT_EQ(preferences.DeleteGUID(kCameraA), DzErrorCode::None);
  EXPECT_FALSE(preferences.IsExistsCameraGUID(kCameraA));
  // DeleteAllGUID clears only the camera entries; APP_GUID, kept in the same file, must survive
  // it.
  EXPECT_EQ(preferences.DeleteAllGUID(), DzErrorCode::None);
  EXPECT_TRUE(preferences.GetAllCameraGUID().empty());
  EXPECT_FALSE(preferences.FindAppGUIDWithKey("APP_GUID").empty()) << "the application GUID stays";
}

// Each rejected value could name something other than a new camera entry if used as a key: empty,
// holding a path separator or a parent reference, equal to APP_GUID, or 37 characters long, one
// more than a GUID. Each must get Generic_InvalidParameter, must not be found afterwards, and the
// list must stay empty.
TEST_F(PreferenceManagerTest, CameraGuidsThatCouldAddressAnotherKeyAreRefused) {
  LjSDKPreferenceManager preferences;
  for (const char* bad : {"", "a/b", "APP_GUID", "../x", "0123456789012345678901234567890123456"}) {
    EXPECT_EQ(preferences.InsertCameraGUID(bad), DzErrorCode::Generic_InvalidParameter) << bad;
    EXPECT_FALSE(preferences.IsExistsCameraGUID(bad)) << bad;
  }
  EXPECT_TRUE(preferences.GetAllCameraGUID().empty());
}

// Each sample must keep its length when scrambled. A character whose crypto::index is below 0
// stays in place, and every other character maps to one inside the alphabet, so decrypting gives
// the text back. The final check makes sure a GUID-shaped text really changes.
TEST(LjSDKCryptoManager, ScramblesLettersDigitsAndSpacesOnly) {
  const std::string texts[] = {"", "A", "0123456789 abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ",
                               "3F2504E0-4F89-11D3-9A0C-0305E82C3301", "punctuation: !?.,;-_/\\()[]{}<>@#$%^&*+=~`'\"",
                               std::string(200, 'Z')};
  for (const std::string& text : texts) {
    const std::string scrambled = LjSDKCryptoManager::requestToEncrypt(text);
    ASSERT_EQ(scrambled.size(), text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (crypto::index(text[i]) < 0) {
        EXPECT_EQ(scrambled[i], text[i]) << "position " << i;
      } else {
        EXPECT_GE(crypto::index(scrambled[i]), 0);
      }
    }
    EXPECT_EQ(LjSDKCryptoManager::requestToDecrypt(scrambled), text);
  }
  EXPECT_NE(LjSDKCryptoManager::requestToEncrypt("3F2504E0-4F89-11D3-9A0C-0305E82C3301"),
            "3F2504E0-4F89-11D3-9A0C-0305E82C3301");
}

// Building a set from the 63 characters and still counting 63 proves that none repeats, and '-'
// lies outside the alphabet. extend_key repeats the key up to the text's length and cuts it when
// the text is shorter: xyz over seven letters gives xyzxyzx, over two gives xy.
TEST(LjSDKCryptoManager, AlphabetHoldsEachCharacterOnce) {
  EXPECT_EQ(std::string(crypto::AVAILABLE_CHARS).size(), 63U);
  std::set<char> seen(crypto::AVAILABLE_CHARS, crypto::AVAILABLE_CHARS + 63);
  EXPECT_EQ(seen.size(), 63U);
  EXPECT_EQ(crypto::index('-'), -1);
  EXPECT_EQ(crypto::extend_key("abcdefg", "xyz"), "xyzxyzx");
  EXPECT_EQ(crypto::extend_key("ab", "xyz"), "xy");
}

}  // namespace
