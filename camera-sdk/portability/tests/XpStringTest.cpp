/*
 * Tests XpString and XpWString, plus the UTF-8 helpers in CommonUtil. The string tests cover null
 * handling, capacity growth in steps of 64, buffers shared between copies until one changes,
 * searching, substrings, formatting, replacement, comparison, and conversion between UTF-8 and
 * wide text. Several tests compare buffer addresses rather than text, to show when two strings
 * share storage.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "camera-sdk/portability/CommonUtil.hpp"
#include "camera-sdk/portability/XpString.hpp"

// A null pointer counts as empty text in both assignment and construction, and appending null
// changes nothing.
TEST(XpString, NullTextMeansEmpty) {
    XpString s("abc");
    s = static_cast<const char*>(nullptr);
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_STREQ(s.GetBuffer(), "");

    XpString t("abc");
    t.Append(nullptr);
    EXPECT_STREQ(t.GetBuffer(), "abc");
    EXPECT_STREQ(XpString(static_cast<const char*>(nullptr)).GetBuffer(), "");
}

// Capacity is the smallest multiple of 64 strictly above the length, which leaves room for the
// terminator: 63 fits in 64, but 64 needs 128.
TEST(XpString, CapacityIsTheNextMultipleOf64AboveTheLength) {
    struct Case {
        int length;
        int capacity;
    };
    for (const Case c : {Case{0, 64}, Case{1, 64}, Case{63, 64}, Case{64, 128}, Case{127, 128}, Case{128, 192}}) {
        XpString s(std::string(static_cast<size_t>(c.length), 'x').c_str());
        EXPECT_EQ(s.Capacity(), c.capacity) << "length " << c.length;
        EXPECT_EQ(s.Length(), c.length);
    }
}

// Assigning 10 characters to a 512-byte buffer reallocates it down to 64, while a 128-byte buffer
// is kept as it is.
TEST(XpString, ShrinkingReallocatesOnlyLargeHalfEmptyBuffers) {
    XpString large(std::string(500, 'x').c_str());
    ASSERT_EQ(large.Capacity(), 512);
    large = "0123456789";
    EXPECT_EQ(large.Capacity(), 64);

    XpString small(std::string(100, 'x').c_str());
    ASSERT_EQ(small.Capacity(), 128);
    small = "0123456789";
    EXPECT_EQ(small.Capacity(), 128);
    EXPECT_STREQ(small.GetBuffer(), "0123456789");
}

// Assignment and copy construction share one buffer, as the equal addresses show. Appending or
// calling Format on one copy gives it its own buffer first and leaves the other copy untouched.
TEST(XpString, CopiesShareUntilOneChanges) {
    XpString first("photo");
    XpString second;
    second = first;
    EXPECT_EQ(first.GetBuffer(), second.GetBuffer());
    second += ".jpg";
    EXPECT_STREQ(first.GetBuffer(), "photo");
    EXPECT_STREQ(second.GetBuffer(), "photo.jpg");
    EXPECT_NE(first.GetBuffer(), second.GetBuffer());

    XpString third(first);
    third.Format("%d", 42);
    EXPECT_STREQ(first.GetBuffer(), "photo");
    EXPECT_STREQ(third.GetBuffer(), "42");
}

// The source text lies inside the buffer being changed, so the string must read it before
// overwriting or reallocating. Both a full self-append and an assignment from its own tail are
// checked.
TEST(XpString, AppendingItsOwnTextDoublesIt) {
    XpString s("ab");
    s.Append(s.GetBuffer());
    EXPECT_STREQ(s.GetBuffer(), "abab");
    s = s.GetBuffer() + 1;  // a tail of its own text
    EXPECT_STREQ(s.GetBuffer(), "bab");
}

// Default-constructed strings share one empty buffer within a thread, but a string made on another
// thread gets a different one. Appending to one default string leaves the other empty.
TEST(XpString, DefaultStringsShareOneBufferPerThread) {
    XpString a;
    XpString b;
    EXPECT_EQ(a.GetBuffer(), b.GetBuffer());
    const char* other = nullptr;
    std::thread([&] {
        XpString c;
        other = c.GetBuffer();
    }).join();
    EXPECT_NE(other, a.GetBuffer());
    a.Append("x");
    EXPECT_STREQ(b.GetBuffer(), "");
}

// After release the buffer is null and the length is zero. Copying such a string yields an empty
// string rather than a null buffer.
TEST(XpString, ReleaseEmptiesBothMembers) {
    XpString s("abc");
    s.release();
    EXPECT_EQ(s.GetBuffer(), nullptr);
    EXPECT_EQ(s.Length(), 0);
    XpString copy(s);
    EXPECT_STREQ(copy.GetBuffer(), "");
}

// A start position beyond the end or below zero returns -1, while an empty pattern is found at the
// end position itself.
TEST(XpString, Search) {
    EXPECT_EQ(XpString("abc").Find('z', 0), -1);
    EXPECT_EQ(XpString("abc").Find('c', 1), 2);
    EXPECT_EQ(XpString("a/b/c").ReverseFind('/'), 3);
    EXPECT_EQ(XpString("abcabc").Find("ca", 0), 2);
    EXPECT_EQ(XpString("abcabc").Find("ab", 1), 3);
    EXPECT_EQ(XpString("abc").ReverseFind('x'), -1);
    EXPECT_EQ(XpString("abc").Find('a', 10), -1);  // never reads past the text
    EXPECT_EQ(XpString("abc").Find("a", -4), -1);
    EXPECT_EQ(XpString("abc").Find("", 3), 3);
}

// Counts are clamped: zero or a negative count gives an empty string, and a count past the length
// gives the whole text.
TEST(XpString, Substrings) {
    const XpString abc("abc");
    EXPECT_STREQ(abc.Left(0).GetBuffer(), "");
    EXPECT_STREQ(abc.Left(-3).GetBuffer(), "");
    EXPECT_STREQ(abc.Left(10).GetBuffer(), "abc");
    EXPECT_STREQ(abc.Left(2).GetBuffer(), "ab");
    EXPECT_STREQ(abc.Right(2).GetBuffer(), "bc");
    EXPECT_STREQ(abc.Right(-1).GetBuffer(), "");
    EXPECT_STREQ(abc.Right(3).GetBuffer(), "abc");
    // The whole string shares the source's buffer.
    EXPECT_EQ(abc.Left(10).GetBuffer(), abc.GetBuffer());

    const XpString abcdef("abcdef");
    EXPECT_STREQ(abcdef.Mid(1, 2).GetBuffer(), "bc");
    EXPECT_STREQ(abcdef.Mid(6, 2).GetBuffer(), "abcdef");
    // A negative start is treated as 0, and a count past the end stops at the end.
    EXPECT_STREQ(abcdef.Mid(-1, 2).GetBuffer(), "ab");
    EXPECT_STREQ(abcdef.Mid(4, 10).GetBuffer(), "ef");
}

// Lengths on both sides of 256 and 512 check that results of every size are written whole.
TEST(XpString, FormatTakesResultsOfEveryLength) {
    for (const int length : {0, 1, 255, 256, 511, 512, 700, 5000}) {
        XpString s("old");
        s.Format("%s", std::string(static_cast<size_t>(length), 'q').c_str());
        EXPECT_EQ(s.Length(), length);
        EXPECT_EQ(std::string(s.GetBuffer()), std::string(static_cast<size_t>(length), 'q'));
    }
    XpString s;
    s.Format("%d-%s-%.2f", 7, "x", 1.5);
    EXPECT_STREQ(s.GetBuffer(), "7-x-1.50");
}

TEST(XpString, AppendFormatAppendsWholeResults) {
    XpString s("head:");
    s.AppendFormat("%s", std::string(700, 'a').c_str());
    // A 5-character prefix plus 700 appended characters gives 705, so the next append lands at
    // index 705.
    EXPECT_EQ(s.Length(), 705);
    EXPECT_EQ(std::string(s.GetBuffer()), "head:" + std::string(700, 'a'));
    s.AppendFormat("%d", 9);
    EXPECT_EQ(s[705], '9');
}

TEST(XpString, WideFormatGrowsPastTheStackArea) {
    XpWString s;
    s.Format(L"%ls", std::wstring(1000, L'w').c_str());
    EXPECT_EQ(s.Length(), 1000);
    s.AppendFormat(L"%d", 12);
    EXPECT_EQ(s.Length(), 1002);
}

TEST(XpString, Replace) {
    struct Case {
        const char* text;
        const char* pattern;
        const char* replacement;
        const char* result;
        unsigned int count;
    };
    // Matches are replaced left to right without overlap, so "aaa" with "aa" yields one
    // replacement and "ba". A null replacement deletes each match.
    const Case cases[] = {
        {"abab", "ab", "xyz", "xyzxyz", 2},
        {"banana", "a", nullptr, "bnn", 3},
        {"aaa", "aa", "b", "ba", 1},
        {"ab", "ab", "xyz", "xyz", 1},       // the result fills the whole bound
        {"xab", "ab", "123456", "x123456", 1},
        {"abc", "z", "y", "abc", 0},
        {"abc", "", "y", "abc", 0},         // an empty pattern replaces nothing
        {"", "a", "b", "", 0},
    };
    for (const Case& c : cases) {
        XpString s(c.text);
        EXPECT_EQ(s.Replace(c.pattern, c.replacement), c.count) << c.text << " " << c.pattern;
        EXPECT_STREQ(s.GetBuffer(), c.result);
    }
}

// Replace gives the string its own buffer before editing, so the copy that shared it keeps the old
// text.
TEST(XpString, ReplaceUnsharesFirst) {
    XpString a("one two");
    XpString b(a);
    b.Replace("two", "three");
    EXPECT_STREQ(a.GetBuffer(), "one two");
    EXPECT_STREQ(b.GetBuffer(), "one three");
}

TEST(XpString, Comparison) {
    EXPECT_EQ(XpString("abc").CompareNoCase("ABC"), 0);
    // The narrow CompareNoCase ignores case, but the wide one, as tested here, does not.
    EXPECT_NE(XpWString(L"abc").CompareNoCase(L"ABC"), 0);
    EXPECT_LT(XpString("abc").Compare("abd"), 0);
    EXPECT_GT(XpString("b").Compare("abc"), 0);
    EXPECT_TRUE(XpString("a") < XpString("b"));
    EXPECT_TRUE("a" < XpString("b"));
    EXPECT_TRUE(XpString("b") >= "b");
    EXPECT_TRUE(XpString("\xC3\xA9") > XpString("z"));  // by byte value
    EXPECT_TRUE(XpString("x") == "x");
    EXPECT_TRUE("x" != XpString("y"));
    EXPECT_STREQ((XpString("a") + "b" + XpString("c")).GetBuffer(), "abc");
    EXPECT_STREQ(("a" + XpString("b")).GetBuffer(), "ab");
}

TEST(XpString, NarrowAndWideConversions) {
    const XpString narrow("caf\xC3\xA9 \xF0\x9F\x98\x80");
    // Each code point becomes one wide unit, so six code points give length 6, including one above
    // 0xFFFF at index 5.
    const XpWString wide = narrow.GetUnicodeString();
    ASSERT_EQ(wide.Length(), 6);
    EXPECT_EQ(static_cast<unsigned>(wide[3]), 0xE9u);
    EXPECT_EQ(static_cast<unsigned>(wide[5]), 0x1F600u);
    EXPECT_STREQ(wide.GetAnsiString().GetBuffer(), narrow.GetBuffer());
    EXPECT_STREQ(narrow.GetAnsiString().GetBuffer(), narrow.GetBuffer());
}

TEST(XpString, InvalidSequencesConvertToReplacementCharacters) {
    // A lone continuation byte, a cut-short sequence and an encoded surrogate.
    const XpWString wide = XpString("a\x80" "b\xE2\x82" "c\xED\xA0\x80").GetUnicodeString();
    std::wstring got(wide.GetBuffer());
    // A cut-short sequence yields one replacement per byte present, and the encoded surrogate
    // yields three.
    EXPECT_EQ(got, std::wstring(L"a\xFFFD" L"b\xFFFD\xFFFD" L"c\xFFFD\xFFFD\xFFFD"));

    // Converting back, a lone surrogate and a value above the Unicode range each become one
    // three-byte replacement sequence.
    const wchar_t bad[] = {L'x', static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000), 0};
    EXPECT_STREQ(XpWString(bad).GetAnsiString().GetBuffer(), "x\xEF\xBF\xBD\xEF\xBF\xBD");
}

// GetU8ByteCount gives the sequence length that a lead byte announces. It gives 0 for continuation
// bytes and for lead bytes that can never start a valid sequence.
TEST(CommonUtil, ByteClasses) {
    EXPECT_EQ(CommonUtil::GetU8ByteCount('\x41'), 1);
    EXPECT_EQ(CommonUtil::GetU8ByteCount('\xC1'), 0);
    EXPECT_EQ(CommonUtil::GetU8ByteCount('\xC2'), 2);
    EXPECT_EQ(CommonUtil::GetU8ByteCount('\xEF'), 3);
    EXPECT_EQ(CommonUtil::GetU8ByteCount('\xF7'), 4);
    EXPECT_EQ(CommonUtil::GetU8ByteCount('\xF8'), 0);
    EXPECT_EQ(CommonUtil::GetU8ByteCount('\x80'), 0);
    EXPECT_TRUE(CommonUtil::IsU8LaterByte('\x80'));
    EXPECT_TRUE(CommonUtil::IsU8LaterByte('\xBF'));
    EXPECT_FALSE(CommonUtil::IsU8LaterByte('\xC0'));
    EXPECT_FALSE(CommonUtil::IsU8LaterByte('\x7F'));
}

// Output is appended to, not replaced, and on failure the units produced before the bad byte stay
// in it. A surrogate encoded in three bytes is accepted here, unlike in GetUnicodeString.
TEST(CommonUtil, ConvU8ToU16) {
    struct Case {
        std::string in;
        bool ok;
        std::u16string out;
    };
    const Case cases[] = {
        {"", true, u""},
        {"A", true, u"A"},
        {"\xE2\x82\xAC", true, {0x20AC}},
        {"\xF0\x9F\x98\x80", true, {0xD83D, 0xDE00}},
        {"\xE2\x82", false, {}},                 // cut short
        {"\xC0\x80", false, {}},                 // overlong lead
        {"\xE0\x80\x80", false, {}},             // overlong three bytes
        {"\xF0\x80\x80\x80", false, {}},         // overlong four bytes
        {"\xED\xA0\x80", true, {0xD800}},        // a surrogate passes
        {"\xF4\x90\x80\x80", false, {}},         // above U+10FFFF
        {"ab\xFF", false, u"ab"},                // what came before the failure stays
        {"\xC3\x28", false, {}},                 // bad continuation
    };
    for (const Case& c : cases) {
        std::u16string out;
        EXPECT_EQ(CommonUtil::ConvU8ToU16(c.in, out), c.ok) << testing::PrintToString(c.in);
        EXPECT_EQ(out, c.out) << testing::PrintToString(c.in);
    }
    std::u16string appended = u"x";
    EXPECT_TRUE(CommonUtil::ConvU8ToU16("y", appended));
    EXPECT_EQ(appended, u"xy");
}

TEST(CommonUtil, ConvChU32ToU16LeavesThePairAloneAboveUnicode) {
    std::array<char16_t, 2> units{u'a', u'b'};
    // A value above the Unicode range returns false and leaves both units untouched. A single-unit
    // result sets the second slot to 0.
    EXPECT_FALSE(CommonUtil::ConvChU32ToU16(0x110000, units));
    EXPECT_EQ(units[0], u'a');
    EXPECT_TRUE(CommonUtil::ConvChU32ToU16(0x41, units));
    EXPECT_EQ(units[0], u'A');
    EXPECT_EQ(units[1], 0);
    std::array<char16_t, 2> pair{};
    EXPECT_TRUE(CommonUtil::ConvChU8ToU16({'\xF0', '\x9F', '\x98', '\x80'}, pair));
    EXPECT_EQ(pair[0], 0xD83D);
    EXPECT_EQ(pair[1], 0xDE00);
}
