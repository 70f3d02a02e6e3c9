/*
 * Tests how the proxy lists and reads stored contents through the fake connection: date folders
 * from an object property list, the handles of a folder, per-object property values, pieces of a
 * content body and thumbnails. Each canned answer is an Answer of bytes, an optional reported
 * length and a result, so a test can make the fake report fewer or more bytes than it holds.
 * Datasets are built with PTPDatasetBuilder, whose strings are a count byte followed by 16-bit
 * units. Failure cases check both the returned code and what the output parameters hold
 * afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "camera-sdk/core/proxy/tests/PTPDatasetBuilder.hpp"
#include "camera-sdk/core/proxy/tests/TestCoreSupport.hpp"

using namespace DZSDK;

namespace {

// Each element is a handle, property 0xDC07, a 16-bit 0xFFFF and the name string; the count is
// written on its own so a test can make it disagree with the elements.
PTPDatasetBuilder folderAnswer(std::uint32_t count, const std::vector<std::pair<std::uint32_t, std::string>>& folders) {
    PTPDatasetBuilder b;
    b.u32(count);
    for (const auto& [handle, name] : folders) b.u32(handle).u16(0xDC07).u16(0xFFFF).str(name);
    return b;
}

TEST(PTPProxyContents, SwitchesTheContentsTransferMode) {
    ProxyFixture f;
    // The mode reaches the connection unchanged, as the call's value.
    EXPECT_EQ(f.proxy->SetContentsTransferMode(1), 0u);
    ASSERT_EQ(f.connection.ops(), std::vector<std::string>{"SetContentsTransferMode"});
    EXPECT_EQ(f.connection.calls[0].value, 1u);
}

TEST(PTPProxyContents, ListsDateFoldersInTheOrderOfTheAnswer) {
    ProxyFixture f;
    f.connection.propList.bytes = folderAnswer(3, {{0x10, "2024-05-03"}, {0x11, "2024-05-01"}, {0x12, "2024-05-02"}}).bytes();
    PTPFolderInfoList folders;
    ASSERT_EQ(f.proxy->GetDateFolderList(0x10001, &folders), 0u);

    const auto call = f.connection.callsOf("GetObjectPropList").at(0);
    // The request carries the parameters {0, 0x3001, 0xDC07, 0, 1} and a 1240512-byte buffer; the
    // 0x10001 passed in does not appear among them.
    EXPECT_EQ(call.params, (std::vector<std::uint32_t>{0, 0x3001, 0xDC07, 0, 1}));
    EXPECT_EQ(call.value, 1240512u);
    // Folders keep the answer's order rather than being sorted by name, and each size of 11 counts
    // ten characters and the NUL.
    ASSERT_EQ(folders.size(), 3u);
    EXPECT_EQ(folders[0]->GetHandle(), 0x10u);
    EXPECT_EQ(folders[2]->GetHandle(), 0x12u);
    for (const auto& folder : folders) EXPECT_EQ(folder->GetFolderNameSize(), 11u);
    EXPECT_STREQ(folders[1]->GetFolderName(), "2024-05-01");
}

TEST(PTPProxyContents, FolderListFailures) {
    struct Case {
        const char* what;
        FakeDeviceConnection::Answer answer;
        DzError expected;
    };
    auto valid = folderAnswer(1, {{0x10, "2024-05-03"}}).bytes();
    auto overlong = valid;
    // Byte 12 is the name's count byte, coming after the u32 element count, the u32 handle and two
    // u16 fields.
    overlong[12] = 200;  // name claims 200 units
    // Every case leaves the list empty, and a connection failure returns its result unchanged. A
    // count of 0 or an empty answer gives 0x8C01, and four bytes are too short to walk and give
    // 0x8700. A name past the end, or a reported length one short, above the buffer or negative,
    // gives 0x8702.
    const std::vector<Case> cases = {
        {"connection fails", {valid, std::nullopt, 0x2001F}, 0x2001F},
        {"no elements", {folderAnswer(0, {}).bytes(), std::nullopt, 0}, 0x8C01},
        {"nothing received", {{}, 0, 0}, 0x8C01},
        {"too short to walk", {{1, 0, 0, 0}, std::nullopt, 0}, 0x8700},
        {"name past the answer", {overlong, std::nullopt, 0}, 0x8702},
        {"answer cut inside an element", {valid, static_cast<std::int64_t>(valid.size() - 1), 0}, 0x8702},
        {"more received than the buffer holds", {valid, 1240513, 0}, 0x8702},
        {"negative length", {valid, -1, 0}, 0x8702},
    };
    for (const auto& c : cases) {
        ProxyFixture f;
        f.connection.propList = c.answer;
        PTPFolderInfoList folders;
        EXPECT_EQ(f.proxy->GetDateFolderList(0, &folders), c.expected) << c.what;
        EXPECT_TRUE(folders.empty()) << c.what;
    }
}

TEST(PTPProxyContents, AFolderNameWithoutItsNulIsTerminated) {
    ProxyFixture f;
    PTPDatasetBuilder b;
    // The count of 3 leaves out a NUL that the answer lacks; the proxy adds one, so the size reads
    // 4.
    b.u32(1).u32(7).u16(0xDC07).u16(0xFFFF).u8(3).u16('a').u16('b').u16('c');
    f.connection.propList.bytes = b.bytes();
    PTPFolderInfoList folders;
    ASSERT_EQ(f.proxy->GetDateFolderList(0, &folders), 0u);
    EXPECT_EQ(folders[0]->GetFolderNameSize(), 4u);
    EXPECT_STREQ(folders[0]->GetFolderName(), "abc");
}

TEST(PTPProxyContents, ListsTheHandlesOfAFolder) {
    ProxyFixture f;
    PTPDatasetBuilder b;
    b.u32(3).u32(0x101).u32(0x102).u32(0x103);
    f.connection.handles.bytes = b.bytes();
    std::uint32_t* handles = nullptr;
    std::uint32_t count = 0;
    ASSERT_EQ(f.proxy->GetContentsList(0x10001, 0x10, &handles, &count), 0u);
    // The caller owns the returned array, held here by a unique_ptr to an array.
    std::unique_ptr<std::uint32_t[]> owned(handles);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(handles[0], 0x101u);
    EXPECT_EQ(handles[2], 0x103u);
    const auto call = f.connection.callsOf("GetObjectHandles").at(0);
    // The first and second arguments become the first and third parameters with 0 between them,
    // and the buffer is 0x58000 bytes.
    EXPECT_EQ(call.params, (std::vector<std::uint32_t>{0x10001, 0, 0x10}));
    EXPECT_EQ(call.value, 0x58000u);
}

TEST(PTPProxyContents, HandleListFailuresHandOutNothing) {
    PTPDatasetBuilder valid;
    valid.u32(2).u32(1).u32(2);
    // Each case answers 0x8702, even the connection failure of 0x8000, and leaves both outputs as
    // they were. Length 8 is too short because a count of 2 needs 4 + 2 × 4 = 12 bytes.
    const std::vector<std::pair<const char*, FakeDeviceConnection::Answer>> cases = {
        {"connection fails", {valid.bytes(), std::nullopt, 0x8000}},
        {"under four bytes", {valid.bytes(), 3, 0}},
        {"count past the answer", {valid.bytes(), 8, 0}},
        {"more received than the buffer holds", {valid.bytes(), 0x58001, 0}},
    };
    for (const auto& [what, answer] : cases) {
        ProxyFixture f;
        f.connection.handles = answer;
        std::uint32_t* handles = nullptr;
        std::uint32_t count = 99;
        EXPECT_EQ(f.proxy->GetContentsList(0, 1, &handles, &count), 0x8702u) << what;
        EXPECT_EQ(handles, nullptr) << what;
        EXPECT_EQ(count, 99u) << what;
    }
}

struct ContentsFixture : ProxyFixture {
    ContentsFixture() {
        // Default answers for the five properties that GetContentsInfo reads, keyed by property
        // code.
        answer(0xDC07, PTPDatasetBuilder().str("DSC00001.ARW"));
        answer(0xDC04, PTPDatasetBuilder().u64(0x123456789ull));
        answer(0xDC08, PTPDatasetBuilder().str("20240503T101112"));
        answer(0xDC87, PTPDatasetBuilder().u32(6000));
        answer(0xDC88, PTPDatasetBuilder().u32(4000));
    }
    // length overrides the byte count the fake reports, so a test can cut an answer short.
    void answer(std::uint32_t property, const PTPDatasetBuilder& b, std::optional<std::int64_t> length = {}) {
        connection.propValues[property] = {b.bytes(), length, 0};
    }
};

TEST(PTPProxyContents, DescribesAContent) {
    ContentsFixture f;
    DzMtpContentsInfo info;
    ASSERT_EQ(f.proxy->GetContentsInfo(0x101, &info, 0), 0u);
    EXPECT_EQ(info.GetContentHandle(), 0x101u);
    EXPECT_STREQ(info.GetFileName(), "DSC00001.ARW");
    EXPECT_EQ(info.GetFileNameSize(), 13u);
    EXPECT_EQ(info.GetContentSize(), 0x123456789ull);
    EXPECT_STREQ(info.GetCreationDate(), "20240503T101112");
    EXPECT_EQ(info.GetWidth(), 6000u);
    EXPECT_EQ(info.GetHeight(), 4000u);
    // Each read names the handle and a property and allows 512 bytes, in a fixed order: name,
    // size, date, width, height.
    const auto reads = f.connection.callsOf("GetObjectPropValue");
    ASSERT_EQ(reads.size(), 5u);
    std::vector<std::uint32_t> order;
    for (const auto& r : reads) {
        EXPECT_EQ(r.params[0], 0x101u);
        EXPECT_EQ(r.value, 512u);
        order.push_back(r.params[1]);
    }
    EXPECT_EQ(order, (std::vector<std::uint32_t>{0xDC07, 0xDC04, 0xDC08, 0xDC87, 0xDC88}));
}

TEST(PTPProxyContents, ContentFieldEdges) {
    ContentsFixture f;
    // A 199-character name plus its NUL fills 200 units.
    f.answer(0xDC07, PTPDatasetBuilder().str(std::string(199, 'N')));  // 200 units with the NUL
    // With only four bytes reported the size is read as 32 bits, so 0x123456789 becomes
    // 0x23456789.
    f.answer(0xDC04, PTPDatasetBuilder().u64(0x123456789ull), 4);      // a 4-byte size
    f.answer(0xDC08, PTPDatasetBuilder().str("20240503T101112+0100"));
    // One reported byte of width keeps only 0x34, the low byte of 0x1234.
    f.answer(0xDC87, PTPDatasetBuilder().u32(0x1234), 1);              // one byte of width
    DzMtpContentsInfo info;
    ASSERT_EQ(f.proxy->GetContentsInfo(1, &info, 0), 0u);
    EXPECT_EQ(info.GetFileNameSize(), 200u);
    EXPECT_EQ(info.GetContentSize(), 0x23456789u);
    EXPECT_STREQ(info.GetCreationDate(), "20240503T101112");  // cut to 15 characters
    EXPECT_EQ(info.GetWidth(), 0x34u);
}

TEST(PTPProxyContents, ContentFailuresAnswerGetInfoAndKeepWhatWasRead) {
    struct Case {
        const char* what;
        std::uint32_t property;
        std::vector<std::uint8_t> bytes;
        std::optional<std::int64_t> length;
        DzError result;
    };
    // Each case spoils one property. GetContentsInfo then answers 0x8702 whatever went wrong, even
    // for a failed read of 0x8000, yet the handle and the name read before the failure stay
    // filled.
    const std::vector<Case> cases = {
        {"name read fails", 0xDC07, {}, {}, 0x8000},
        {"name under four bytes", 0xDC07, {1, 'A', 0}, {}, 0},
        {"name runs past the answer", 0xDC07, PTPDatasetBuilder().u8(9).u16('A').u16(0).bytes(), {}, 0},
        {"size under four bytes", 0xDC04, {1, 2, 3}, {}, 0},
        {"empty date", 0xDC08, {}, 0, 0},
        {"more than the buffer holds", 0xDC87, {1, 0, 0, 0}, 513, 0},
        {"empty height", 0xDC88, {}, 0, 0},
    };
    for (const auto& c : cases) {
        ContentsFixture f;
        f.connection.propValues[c.property] = {c.bytes, c.length, c.result};
        DzMtpContentsInfo info;
        EXPECT_EQ(f.proxy->GetContentsInfo(0x101, &info, 0), 0x8702u) << c.what;
        EXPECT_EQ(info.GetContentHandle(), 0x101u) << c.what;
        if (c.property != 0xDC07) {
            EXPECT_STREQ(info.GetFileName(), "DSC00001.ARW") << c.what;
        }
    }
}

TEST(PTPProxyContents, PullsAPieceOfAContent) {
    ProxyFixture f;
    // The fake fills the whole requested length and reports it back.
    f.connection.contentsBody = [](std::uint64_t, std::uint32_t length, void* buffer, std::uint32_t* received) {
        std::memset(buffer, 0x5A, length);
        *received = length;
        return DzError{0};
    };
    std::vector<std::uint8_t> buffer(4096);
    std::uint32_t received = 0;
    // The offset is passed on as a full 64-bit value, and the length shows up in the recorded
    // call's type field.
    ASSERT_EQ(f.proxy->PullContents(0x101, 1ull << 32, 4096, buffer.data(), &received), 0u);
    EXPECT_EQ(received, 4096u);
    const auto call = f.connection.callsOf("GetContentsBody").at(0);
    EXPECT_EQ(call.params[0], 0x101u);
    EXPECT_EQ(call.value, 1ull << 32);
    EXPECT_EQ(call.type, 4096u);
}

TEST(PTPProxyContents, APullThatReportsTooMuchOrNothingFails) {
    struct Case {
        const char* what;
        std::uint32_t reported;
    };
    // A reported count above the requested 4096, or of 0, is refused with 0x8702, and the received
    // count is reset to 0.
    for (const Case c : {Case{"more than asked", 4097}, Case{"nothing", 0}}) {
        ProxyFixture f;
        f.connection.contentsBody = [&](std::uint64_t, std::uint32_t, void*, std::uint32_t* received) {
            *received = c.reported;
            return DzError{0};
        };
        std::vector<std::uint8_t> buffer(4096);
        std::uint32_t received = 1;
        EXPECT_EQ(f.proxy->PullContents(1, 0, 4096, buffer.data(), &received), 0x8702u) << c.what;
        EXPECT_EQ(received, 0u) << c.what;
    }

    ProxyFixture f;
    f.connection.contentsBody = [](std::uint64_t, std::uint32_t, void*, std::uint32_t*) { return DzError{0x8C07}; };
    std::uint32_t received = 0;
    std::uint8_t byte = 0;
    EXPECT_EQ(f.proxy->PullContents(1, 0, 1, &byte, &received), 0x8C07u);  // the connection's refusal, unchanged
}

TEST(PTPProxyContents, ThumbnailsGoThroughAndOversizedOnesAreRefused) {
    ProxyFixture f;
    std::vector<std::uint8_t> data(0x28000);
    // The block's size field carries the buffer capacity of 0x28000 bytes, and the fake writes
    // imageSize.
    ImageDataBlock block{0, static_cast<std::uint32_t>(data.size()), data.data(), 0, 0};
    f.connection.thumbnail = [](ImageDataBlock* b) {
        b->imageSize = 1000;
        return DzError{0};
    };
    EXPECT_EQ(f.proxy->GetThumbnailOrScreennail(0x101, 0xD8B1, &block), 0u);
    EXPECT_EQ(block.imageSize, 1000u);
    // The handle and the code 0xD8B1 reach the connection as its two parameters.
    EXPECT_EQ(f.connection.calls[0].params, (std::vector<std::uint32_t>{0x101, 0xD8B1}));

    // An imageSize one past the capacity is refused with 0x8702, and imageSize is reset to 0.
    f.connection.thumbnail = [](ImageDataBlock* b) {
        b->imageSize = b->size + 1;
        return DzError{0};
    };
    EXPECT_EQ(f.proxy->GetThumbnailOrScreennail(0x101, 0xD8B1, &block), 0x8702u);
    EXPECT_EQ(block.imageSize, 0u);
}

}  // namespace
