#include <gtest/gtest.h>

#include "camera-sdk/portability/XpString.hpp"

TEST(XpString, Placeholder) { EXPECT_EQ(XpString("abc").Length(), 3); }
