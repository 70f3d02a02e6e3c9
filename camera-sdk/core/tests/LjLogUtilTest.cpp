/*
 * Tests the log formatter by routing each finished line to capture, which appends it to g_lines.
 * SetUp installs that sink and TearDown removes it, so a test sees only its own lines. A table of
 * settings and type pairs is matched against regular expressions for the prefix and stamp forms.
 * The tests then check the cap on message length and the parsing of the property filter string.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "camera-sdk/core/LjLogUtil.hpp"

namespace {

using DZSDK::LjLogUtil;

// Written by the static sink, so it is cleared before every test and every case.
std::vector<std::string> g_lines;
void capture(const char* line) { g_lines.emplace_back(line); }

class LjLogUtilTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_lines.clear();
    LjLogUtil::SetLineSink(&capture);
  }
  void TearDown() override { LjLogUtil::SetLineSink(nullptr); }
};

TEST_F(LjLogUtilTest, LinesFollowTypeAndSettings) {
  struct Case {
    std::uint32_t settings;
    std::uint32_t type;
    std::uint64_t device;
    const char* pattern;  // empty: no line
  };
  // Settings 0 silences every type. With settings 1, type 0x1000 gives no line, while settings
  // 0x1000 enables it with the Adaptor prefix. Stamps come from settings bits in some rows and
  // from type bits in others; for example, {1, 0x41} gets the 13-digit stamp from the type alone.
  const Case cases[] = {
      {0, 1, 0, ""},
      {0, 0xFFFFFFFF, 0, ""},
      {1, 1, 0, R"(^\[Ziroro Raruze ZUD -Core\] hello 7$)"},
      {0x1000, 0x1000, 0, R"(^\[Ziroro Raruze ZUD -Adaptor\] hello 7$)"},
      {1, 0x1000, 0, ""},
      {0x2000001, 0x2000001, 0, R"(^\[Ziroro Raruze ZUD -Core\]\[\d\d:\d\d:\d\d\.\d{3}\] hello 7$)"},
      {0x1, 0x2000001, 0, R"(^\[Ziroro Raruze ZUD -Core\] hello 7$)"},
      {0x1000001, 1, 0, R"(^\[Ziroro Raruze ZUD -Core\]\[\d{13,}\] hello 7$)"},
      {1, 0x41, 0, R"(^\[Ziroro Raruze ZUD -Core\]\[\d{13,}\] hello 7$)"},
      {1, 0x4000001, 1234, R"(^\d\d:\d\d\.\d{3},1234,hello 7$)"},
      {4, 4, 0xABC, R"(^\[Ziroro Raruze ZUD -Core\]\[Dev:abc\] hello 7$)"},
  };
  for (const Case& c : cases) {
    g_lines.clear();
    // A fresh logger per case, so settings and the device id never carry over between rows.
    LjLogUtil log;
    log.SetLogSettings(c.settings);
    log.SetDeviceId(c.device);
    log.OutputLjLogFile(c.type, "hello %d", 7);
    // An empty pattern means the case expects no line at all.
    if (c.pattern[0] == '\0') {
      EXPECT_TRUE(g_lines.empty()) << std::hex << c.settings << "/" << c.type;
      continue;
    }
    ASSERT_EQ(g_lines.size(), 1U) << std::hex << c.settings << "/" << c.type;
    EXPECT_TRUE(std::regex_match(g_lines[0], std::regex(c.pattern))) << g_lines[0];
  }
}

TEST_F(LjLogUtilTest, LongMessagesAreCut) {
  LjLogUtil log;
  log.SetLogSettings(1);
  // 20000 characters, far past the cap, so only kMaxMessage characters of it follow the prefix.
  const std::string longText(20000, 'x');
  log.OutputLjLogFile(1, "%s", longText.c_str());
  ASSERT_EQ(g_lines.size(), 1U);
  const std::string prefix = "[Ziroro Raruze ZUD -Core] ";
  EXPECT_EQ(g_lines[0].size(), prefix.size() + LjLogUtil::kMaxMessage);
}

TEST(LjLogUtilFilter, ReadsOneCodeEveryEightCharacters) {
  LjLogUtil log;
  EXPECT_TRUE(log.IsPropertyLogged(0x1234)) << "an empty filter logs every property";
  // Codes are read at eight-character steps: 0x5004 starts at 0, and 0xD20E starts at 8, after the
  // comma and space.
  log.SetLjLogProperties("0x5004, 0xD20E");
  ASSERT_EQ(log.GetPropertyFilter().size(), 2U);
  EXPECT_EQ(log.GetPropertyFilter()[0], 0x5004);
  EXPECT_EQ(log.GetPropertyFilter()[1], 0xD20E);
  EXPECT_TRUE(log.IsPropertyLogged(0xD20E));
  EXPECT_FALSE(log.IsPropertyLogged(0x1234));

  LjLogUtil single;
  single.SetLjLogProperties("0x5004");
  ASSERT_EQ(single.GetPropertyFilter().size(), 1U);
  // An empty string adds nothing and keeps the code already set.
  single.SetLjLogProperties("");
  EXPECT_EQ(single.GetPropertyFilter().size(), 1U);
  // Later calls append rather than replace. The decimal 20484 equals 0x5004, yet it becomes a
  // second entry, so decimal codes are read and duplicates are kept.
  single.SetLjLogProperties("20484 ");
  ASSERT_EQ(single.GetPropertyFilter().size(), 2U);
  EXPECT_EQ(single.GetPropertyFilter()[1], 20484);
}

}  // namespace
