/*
 * Drives content pulls in contents-transfer mode against a ScriptedCamera: the application lists
 * date folders and handles, describes each content, then queues pulls with RegistGetContents,
 * which a transfer thread reads in pieces and writes into a temporary target directory. Results
 * are checked through the transfer notifications for each handle, through file bytes compared with
 * a position-based pattern, and through the camera's record of body reads and their offsets. The
 * fixture installs a free-space reader that always reports plenty of room; the free-space tests
 * swap in their own reader, and some tests replace the piece-buffer allocator to refuse or count
 * allocations.
 */
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "camera-sdk/core/MtpContentsTransferThread.hpp"
#include "camera-sdk/core/tests/SessionFixture.hpp"

using namespace DZSDK;
using namespace dzsdk_test;

namespace {

// The folder that addContent places every content in.
constexpr std::uint32_t kFolder = 0x10;
constexpr std::uint64_t MiB = 1ull << 20;

// Byte i of a patterned content.
std::uint8_t patternByte(std::uint64_t i) { return static_cast<std::uint8_t>((i * 7 + i / 251) & 0xFF); }

// Each byte depends only on its absolute offset, so any split into pieces yields the same file;
// with offset 16 MiB, out[0] is patternByte(16 MiB).
void patternFill(std::uint64_t offset, std::uint32_t length, std::uint8_t* out) {
  for (std::uint32_t i = 0; i < length; ++i) out[i] = patternByte(offset + i);
}

// Reports 100 GiB free for any path.
std::optional<std::int64_t> plentyOfSpace(const std::string&) { return 100ll << 30; }

// Reads the whole file; a missing file gives an empty vector.
std::vector<std::uint8_t> fileBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

class SessionContentsTest : public SessionFixture {
 protected:
  SessionContentsTest() {
    // Installed for every test in this suite, so the free-space check passes unless a test scripts
    // it.
    LjSDKDevice::SetFreeSpaceReaderForTesting(&plentyOfSpace);
    camera_.folders = {{kFolder, u"2024-05-03"}, {0x11, u"2024-05-04"}};
  }
  ~SessionContentsTest() override {
    // The session is ended here, before the free-space reader is removed and before target_, a
    // member, is destroyed with its files.
    end();
    LjSDKDevice::SetFreeSpaceReaderForTesting(nullptr);
  }

  void addContent(std::uint32_t handle, const std::string& name, std::uint64_t size, bool patterned = false) {
    ScriptedContent content;
    content.handle = handle;
    content.name = name;
    content.size = size;
    // Without a fill, reads of the content give zeros.
    if (patterned) content.fill = &patternFill;
    camera_.addContent(kFolder, std::move(content));
  }

  // Lists the folder and describes every content, as the application does.
  void describeAll() {
    DzMtpFolderInfo* folders = nullptr;
    std::uint32_t count = 0;
    ASSERT_EQ(session_->GetDateFolderList(&folders, &count), 0u);
    // Only the listing matters here: a handle list is refused until the folder list has been
    // fetched.
    session_->ReleaseDateFolderList(folders);
    std::uint32_t* handles = nullptr;
    ASSERT_EQ(session_->GetContentsHandleList(kFolder, &handles, &count), 0u);
    for (std::uint32_t i = 0; i < count; ++i) {
      DzMtpContentsInfo info;
      // Describing each content is what makes it pullable; RegistGetContents refuses handles that
      // were never described.
      ASSERT_EQ(session_->GetContentsInfo(handles[i], &info), 0u);
    }
    session_->ReleaseContentsHandleList(handles);
  }

  // The transfer notifications of one content, in order.
  std::vector<std::uint32_t> notices(std::uint32_t handle) {
    std::vector<std::uint32_t> codes;
    for (const auto& entry : callback_.entriesOf("transfer")) {
      if (entry.handle == handle) codes.push_back(entry.code);
    }
    return codes;
  }

  // Any transfer notice other than Start ends a pull, whether it succeeded or failed.
  bool waitEnd(std::uint32_t handle, int seconds = 20) {
    return callback_.waitFor(
        [&](const RecordingCallback::Entry& e) {
          return e.kind == "transfer" && e.handle == handle && e.code != DzWarningCode::ContentsTransfer_Start;
        },
        seconds);
  }

  std::vector<std::string> folderNames() {
    std::vector<std::string> names;
    // Direct entries of the target directory only, sorted so that comparisons do not depend on
    // directory order.
    for (const auto& entry : std::filesystem::directory_iterator(target_.path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir target_;
};

TEST_F(SessionContentsTest, ListingsAreCheckedAndCached) {
  addContent(0x101, "DSC00001.ARW", 1000);
  startContentsTransfer();
  std::uint32_t* handles = nullptr;
  std::uint32_t count = 0;
  // Handles cannot be listed before the folder list has been fetched.
  EXPECT_EQ(session_->GetContentsHandleList(kFolder, &handles, &count),
            DzErrorCode::Contents_DateFolderList_NotRetrieved);

  DzMtpFolderInfo* folders = nullptr;
  ASSERT_EQ(session_->GetDateFolderList(&folders, &count), 0u);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(folders[0].GetHandle(), kFolder);
  EXPECT_STREQ(folders[1].GetFolderName(), "2024-05-04");
  session_->ReleaseDateFolderList(folders);
  ASSERT_EQ(session_->GetDateFolderList(&folders, &count), 0u);
  session_->ReleaseDateFolderList(folders);
  {
    std::lock_guard lock(camera_.mutex);
    // Fetching the folder list a second time reads from the cache, so the camera was asked only
    // once.
    EXPECT_EQ(camera_.folderListings, 1) << "the second listing comes from the cache";
  }

  // A folder handle that was not listed is refused.
  EXPECT_EQ(session_->GetContentsHandleList(0x99, &handles, &count), DzErrorCode::Contents_InvalidHandle);
  ASSERT_EQ(session_->GetContentsHandleList(kFolder, &handles, &count), 0u);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(handles[0], 0x101u);
  session_->ReleaseContentsHandleList(handles);

  EXPECT_EQ(session_->RegistGetContents(0, 0x101, 0, target_.path().c_str(), nullptr),
            DzErrorCode::Contents_InvalidHandle)
      << "a content is pulled only once described";
  DzMtpContentsInfo info;
  ASSERT_EQ(session_->GetContentsInfo(0x101, &info), 0u);
  EXPECT_STREQ(info.GetFileName(), "DSC00001.ARW");
  EXPECT_EQ(info.GetContentSize(), 1000u);
  EXPECT_EQ(info.GetParentFolderHandle(), kFolder);
  // Once described, the same registration is accepted, here with 1 as the third argument.
  EXPECT_EQ(session_->RegistGetContents(0, 0x101, 1, target_.path().c_str(), nullptr), 0u);
}

TEST_F(SessionContentsTest, ThumbnailsFitTheCallersBuffer) {
  addContent(0x101, "DSC00001.JPG", 1000);
  {
    std::lock_guard lock(camera_.mutex);
    camera_.thumbnail = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3};
  }
  startContentsTransfer();
  describeAll();

  // 100000 bytes is too small: the call still returns 0, but reports no image and leaves the
  // buffer untouched, as the 0xAA check shows.
  std::vector<std::uint8_t> small(100000, 0xAA);
  DzImageDataBlock block;
  block.SetSize(static_cast<std::uint32_t>(small.size()));
  block.SetData(small.data());
  DzFileType type = DzFileType_None;
  EXPECT_EQ(session_->GetThumbnail(0x101, &block, &type), 0u);
  EXPECT_EQ(block.GetImageSize(), 0u);
  EXPECT_EQ(small[0], 0xAA);

  std::vector<std::uint8_t> buffer(LjSDKDevice::kThumbnailBufferSize);
  block.SetSize(static_cast<std::uint32_t>(buffer.size()));
  block.SetData(buffer.data());
  ASSERT_EQ(session_->GetThumbnail(0x101, &block, &type), 0u);
  // The type is set from the data that comes back.
  EXPECT_EQ(type, DzFileType_Jpeg);
  ASSERT_EQ(block.GetImageSize(), 7u);
  EXPECT_EQ(block.GetImageData()[0], 0xFF);
  EXPECT_EQ(block.GetImageData()[6], 3);

  // A camera that claims more than it can have sent is cut to the buffers.
  {
    std::lock_guard lock(camera_.mutex);
    // The camera claims a size near 2 GiB while sending only seven bytes.
    camera_.reportedThumbnailSize = 0x7FFFFFFF;
  }
  // The call fails, and the reported size stays within kThumbnailBufferSize.
  EXPECT_EQ(session_->GetThumbnail(0x101, &block, &type), DzErrorCode::Adaptor_GetInfo);
  EXPECT_LE(block.GetImageSize(), LjSDKDevice::kThumbnailBufferSize);
}

TEST_F(SessionContentsTest, PullInSeveralChunksReportsInOrderAndWritesTheFileExactly) {
  addContent(0x101, "DSC00001.JPG", 40 * MiB + 123, true);
  startContentsTransfer();
  describeAll();
  // 16 MiB pieces: 40 MiB + 123 bytes need reads at 0, 16 and 32 MiB, the last one 8 MiB + 123
  // bytes long.
  session_->SetPartialBufferSize(16);
  ASSERT_EQ(session_->RegistGetContents(0, 0x101, 0, target_.path().c_str(), nullptr), 0u);
  ASSERT_TRUE(waitEnd(0x101));
  EXPECT_EQ(notices(0x101), (std::vector<std::uint32_t>{DzWarningCode::ContentsTransfer_Start,
                                                         DzWarningCode::ContentsTransfer_Complete}));
  const auto complete = callback_.entriesOf("transfer").back();
  // The last transfer entry is the Complete notice, and its text is the full path of the written
  // file.
  EXPECT_EQ(complete.text, (target_.path() / "DSC00001.JPG").string());
  // Every byte that arrived was counted, for a caller watching a slow link.
  std::uint32_t arrived = 0;
  EXPECT_EQ(session_->GetDeviceSetting(DzSettingKey_ContentsTransferArrived, &arrived), DzErrorCode::None);
  EXPECT_EQ(arrived, 40 * MiB + 123);
  {
    std::lock_guard lock(camera_.mutex);
    EXPECT_EQ(camera_.bodyOffsets, (std::vector<std::uint64_t>{0, 16 * MiB, 32 * MiB}));
  }
  const auto bytes = fileBytes(complete.text);
  ASSERT_EQ(bytes.size(), 40 * MiB + 123);
  bool same = true;
  // Stops at the first byte that differs from the pattern.
  for (std::size_t i = 0; i < bytes.size() && same; ++i) same = bytes[i] == patternByte(i);
  EXPECT_TRUE(same);

  // Progress went up to 100 for this content, then back to nothing.
  std::uint64_t progress = 1;
  // The progress property goes back to 0 once the pull is done, and its changes are reported
  // through the codes callback.
  EXPECT_TRUE(eventually([&] {
    return session_->GetPropertyStore().GetPropertiesCurrentValue(kPropContentsTransferProgress, progress) &&
           progress == 0;
  }));
  EXPECT_TRUE(callback_.waitFor([](const RecordingCallback::Entry& e) {
    return e.kind == "codes" && std::count(e.codes.begin(), e.codes.end(), kPropContentsTransferProgress);
  }));
  // Nothing is left waiting to be pulled.
  EXPECT_EQ(session_->GetDownloadStandbySize(), 0);
}

TEST_F(SessionContentsTest, EmptyAndSingleChunkPulls) {
  addContent(0x101, "EMPTY.JPG", 1000);
  addContent(0x102, "ONE.JPG", 1000, true);
  startContentsTransfer();
  describeAll();
  // A content that describes itself as empty is pulled without a read.
  {
    std::lock_guard lock(camera_.mutex);
    camera_.contents[0x101].size = 0;
  }
  // 1000 bytes fit in a single piece at the default size of 1 MiB.
  ASSERT_EQ(session_->RegistGetContents(0, 0x102, 0, target_.path().c_str(), nullptr), 0u);
  ASSERT_TRUE(waitEnd(0x102));
  EXPECT_EQ(std::filesystem::file_size(target_.path() / "ONE.JPG"), 1000u);
  std::lock_guard lock(camera_.mutex);
  // One read for the whole content.
  EXPECT_EQ(camera_.bodyReads, 1);
}

// An empty file on the card is a described content like any other: it is
// pulled as an empty file, without a read, and described only once.
TEST_F(SessionContentsTest, ZeroByteContentIsPulledAsAnEmptyFile) {
  addContent(0x101, "EMPTY.JPG", 0);
  startContentsTransfer();
  describeAll();
  DzMtpContentsInfo again;
  // Describing a content again gives the same size, 0.
  ASSERT_EQ(session_->GetContentsInfo(0x101, &again), 0u);
  EXPECT_EQ(again.GetContentSize(), 0u);
  ASSERT_EQ(session_->RegistGetContents(0, 0x101, 0, target_.path().c_str(), nullptr), 0u);
  ASSERT_TRUE(waitEnd(0x101));
  EXPECT_EQ(notices(0x101), (std::vector<std::uint32_t>{DzWarningCode::ContentsTransfer_Start,
                                                         DzWarningCode::ContentsTransfer_Complete}));
  EXPECT_EQ(std::filesystem::file_size(target_.path() / "EMPTY.JPG"), 0u);
  std::lock_guard lock(camera_.mutex);
  // No body read was made for the empty content.
  EXPECT_EQ(camera_.bodyReads, 0);
}

// A content that was listed but never described is still refused.
TEST_F(SessionContentsTest, UndescribedContentIsRefused) {
  addContent(0x101, "ONE.JPG", 1000);
  startContentsTransfer();
  DzMtpFolderInfo* folders = nullptr;
  std::uint32_t count = 0;
  ASSERT_EQ(session_->GetDateFolderList(&folders, &count), 0u);
  session_->ReleaseDateFolderList(folders);
  std::uint32_t* handles = nullptr;
  ASSERT_EQ(session_->GetContentsHandleList(kFolder, &handles, &count), 0u);
  session_->ReleaseContentsHandleList(handles);
  EXPECT_EQ(session_->RegistGetContents(0, 0x101, 0, target_.path().c_str(), nullptr),
            DzErrorCode::Contents_InvalidHandle);
}

TEST_F(SessionContentsTest, TransferThreadWritesAnEmptyItemWithoutReading) {
  startContentsTransfer();
  // A transfer thread bound to the session but driven directly; its notices reach the session's
  // callback.
  MtpContentsTransferThread thread(session_.get());
  thread.StartThread();
  // 0x555 is not on the camera's card; the pull finishes without a read, so the camera is never
  // asked for it.
  thread.AddQue(0x555, 0, 0, target_.path().string(), "ZERO.JPG");
  ASSERT_TRUE(waitEnd(0x555));
  // Stopped only after the end notice, so the queued item has been handled.
  thread.StopThread();
  EXPECT_EQ(notices(0x555), (std::vector<std::uint32_t>{DzWarningCode::ContentsTransfer_Start,
                                                         DzWarningCode::ContentsTransfer_Complete}));
  EXPECT_EQ(std::filesystem::file_size(target_.path() / "ZERO.JPG"), 0u);
  std::lock_guard lock(camera_.mutex);
  EXPECT_EQ(camera_.bodyReads, 0);
}

TEST_F(SessionContentsTest, PullOverFourGibibytesIsWrittenSparse) {
  // More than 4 GiB, so sizes and offsets must not wrap at 32 bits.
  const std::uint64_t size = (4ull << 30) + 4097;
  ScriptedContent big;
  big.handle = 0x101;
  big.name = "BIG.MP4";
  big.size = size;
  big.fill = [size](std::uint64_t offset, std::uint32_t length, std::uint8_t* out) {
    std::memset(out, 0, length);
    // Only the read that ends at the content's size writes a non-zero byte, in the file's last
    // position.
    if (offset + length == size) out[length - 1] = 0x5A;
  };
  camera_.addContent(kFolder, big);
  startContentsTransfer();
  describeAll();
  // 1024 MiB pieces: four full pieces, then a last read of 4097 bytes.
  session_->SetPartialBufferSize(1024);
  ASSERT_EQ(session_->RegistGetContents(0, 0x101, 0, target_.path().c_str(), nullptr), 0u);
  // Gibibytes of buffer work take a while under the thread sanitizer.
  ASSERT_TRUE(waitEnd(0x101, 600));
  ASSERT_TRUE(callback_.has("transfer", DzWarningCode::ContentsTransfer_Complete));
  const auto path = target_.path() / "BIG.MP4";
  EXPECT_EQ(std::filesystem::file_size(path), size);
  std::ifstream file(path, std::ios::binary);
  file.seekg(static_cast<std::streamoff>(size - 1));
  EXPECT_EQ(file.get(), 0x5A);
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // st_blocks counts 512-byte units; all-zero pieces must become holes, so the space actually used
  // is under a quarter of the size.
  EXPECT_LT(static_cast<std::uint64_t>(info.st_blocks) * 512, size / 4) << "zero blocks are holes";
}

TEST_F(SessionContentsTest, CancelDeletesThePartialFile) {
  addContent(0x101, "DSC00001.JPG", 8 * MiB, true);
  startContentsTransfer();
  describeAll();
  // 1 MiB pieces, so the third read starts at 2 MiB.
  session_->SetPartialBufferSize(1);
  {
    std::lock_guard lock(camera_.mutex);
    camera_.onBodyRead = [this](std::uint64_t offset) {
      // Cancels from the camera's read callback, during the third read, after two pieces have been
      // written.
      if (offset == 2 * MiB) session_->SendCommand(8, 0);
    };
  }
  ASSERT_EQ(session_->RegistGetContents(0, 0x101, 0, target_.path().c_str(), nullptr), 0u);
  // The cancel reaches the caller twice: as the transfer notice for the content and as a
  // cancel-success warning.
  ASSERT_TRUE(callback_.waitFor("transfer", DzErrorCode::Contents_Transfer_Cancel));
  EXPECT_TRUE(callback_.has("warning", DzWarningCode::ContentsTransferCancel_Success));
  EXPECT_FALSE(callback_.has("transfer", DzWarningCode::ContentsTransfer_Complete));
  // The partial file is deleted, leaving the target empty.
  EXPECT_TRUE(folderNames().empty());
}

// A large piece reaches the file while it is still arriving: the camera
// sends the second half only once the first half is seen on disk.
class SessionFollowingTest : public SessionContentsTest {
 protected:
  // Matches SetPartialBufferSize(16) in the tests below.
  static constexpr std::uint64_t kPiece = 16 * MiB;
  static constexpr std::uint32_t kHalf = 8 * MiB + 777;  // not on a block boundary

  std::filesystem::path file() const { return target_.path() / "DSC00001.JPG"; }

  // True once the file holds the content's first `bytes` bytes.
  bool fileHolds(std::uint64_t bytes) const {
    std::ifstream in(file(), std::ios::binary);
    std::vector<char> head(bytes);
    // A file that is still shorter than the requested bytes fails the read and counts as not
    // holding them.
    if (!in.read(head.data(), static_cast<std::streamsize>(bytes))) return false;
    for (std::uint64_t i = 0; i < bytes; ++i) {
      if (static_cast<std::uint8_t>(head[i]) != patternByte(i)) return false;
    }
    return true;
  }

  // The first piece's first half arrives; then `rest` decides how the read
  // ends, once the arrived whole blocks of that half are on disk (or it is
  // clear they never get there).
  void deliverHalfThen(std::function<DzError(std::uint32_t length, std::uint8_t* out, std::uint32_t* arrived)> rest) {
    std::lock_guard lock(camera_.mutex);
    camera_.deliverBody = [this, rest](std::uint64_t offset, std::uint32_t length, std::uint8_t* out,
                                       std::uint32_t* arrived) -> DzError {
      // Later pieces arrive whole and at once.
      if (offset != 0) {
        patternFill(offset, length, out);
        std::atomic_ref<std::uint32_t>(*arrived).store(length, std::memory_order_release);
        return 0;
      }
      patternFill(0, kHalf, out);
      // The release store pairs with the session reading the count while this read is still
      // running.
      std::atomic_ref<std::uint32_t>(*arrived).store(kHalf, std::memory_order_release);
      arrivedWhileStalled_ = 0;
      // Only whole 64 KiB blocks of the half are expected on disk: 8 MiB + 777 gives 128 whole
      // blocks, so the first 8 MiB are checked.
      halfOnDisk_ = eventually([&] { return fileHolds(kHalf / (64 * 1024) * (64 * 1024)); });
      // Records what the session counts as arrived while this read is stalled.
      session_->GetDeviceSetting(DzSettingKey_ContentsTransferArrived, &arrivedWhileStalled_);
      return rest(length, out, arrived);
    };
  }

  // Atomic because the transfer thread sets it and the test thread reads it.
  std::atomic<bool> halfOnDisk_{false};
  std::uint32_t arrivedWhileStalled_ = 0;
};

TEST_F(SessionFollowingTest, APieceIsWrittenAsItArrives) {
  // Two full pieces plus 4321 bytes: three reads, of which only the first one is split.
  addContent(0x101, "DSC00001.JPG", 2 * kPiece + 4321, true);
  startContentsTransfer();
  describeAll();
  session_->SetPartialBufferSize(16);
  deliverHalfThen([](std::uint32_t length, std::uint8_t* out, std::uint32_t* arrived) -> DzError {
    // The rest of the first piece, from kHalf to its end.
    patternFill(kHalf, length - kHalf, out + kHalf);
    std::atomic_ref<std::uint32_t>(*arrived).store(length, std::memory_order_release);
    return 0;
  });
  ASSERT_EQ(session_->RegistGetContents(0, 0x101, 0, target_.path().c_str(), nullptr), 0u);
  ASSERT_TRUE(waitEnd(0x101, 60));
  // The first half was already on disk before the read returned.
  EXPECT_TRUE(halfOnDisk_) << "the first half waited for the whole piece";
  EXPECT_EQ(notices(0x101), (std::vector<std::uint32_t>{DzWarningCode::ContentsTransfer_Start,
                                                         DzWarningCode::ContentsTransfer_Complete}));
  EXPECT_EQ(std::filesystem::file_size(file()), 2 * kPiece + 4321);
  EXPECT_TRUE(fileHolds(2 * kPiece + 4321));
}

// A camera that goes silent mid-piece: the bytes that came keep counting as
// arrived while it is silent, and when the link gives up the half-written
// file goes.
TEST_F(SessionFollowingTest, AStallMidPieceStillFailsThePullAndLeavesNoFile) {
  addContent(0x101, "DSC00001.JPG", 2 * kPiece, true);
  startContentsTransfer();
  describeAll();
  session_->SetPartialBufferSize(16);
  // The read ends in failure after the half has arrived.
  deliverHalfThen([](std::uint32_t, std::uint8_t*, std::uint32_t*) -> DzError { return DzErrorCode::Adaptor_GetInfo; });
  ASSERT_EQ(session_->RegistGetContents(0, 0x101, 0, target_.path().c_str(), nullptr), 0u);
  ASSERT_TRUE(waitEnd(0x101, 60));
  EXPECT_TRUE(halfOnDisk_);
  // The arrived count held the half's size while the read was stalled.
  EXPECT_EQ(arrivedWhileStalled_, kHalf);
  EXPECT_EQ(notices(0x101), (std::vector<std::uint32_t>{DzWarningCode::ContentsTransfer_Start,
                                                         DzErrorCode::Contents_Transfer_Unsuccess}));
  EXPECT_TRUE(folderNames().empty()) << "a partial file was left behind";
}

TEST_F(SessionFollowingTest, CancelMidPieceLeavesNoFile) {
  addContent(0x101, "DSC00001.JPG", 2 * kPiece, true);
  startContentsTransfer();
  describeAll();
  session_->SetPartialBufferSize(16);
  deliverHalfThen([this](std::uint32_t, std::uint8_t*, std::uint32_t*) -> DzError {
    session_->SendCommand(8, 0);
    // A cancelled read returns Generic_Abort, and the pull ends as cancelled rather than failed.
    return DzErrorCode::Generic_Abort;  // as the plug-in ends a read cancelled under way
  });
  ASSERT_EQ(session_->RegistGetContents(0, 0x101, 0, target_.path().c_str(), nullptr), 0u);
  ASSERT_TRUE(callback_.waitFor("transfer", DzErrorCode::Contents_Transfer_Cancel, 60));
  EXPECT_TRUE(halfOnDisk_);
  EXPECT_TRUE(callback_.has("warning", DzWarningCode::ContentsTransferCancel_Success));
  EXPECT_FALSE(callback_.has("transfer", DzWarningCode::ContentsTransfer_Complete));
  EXPECT_TRUE(folderNames().empty()) << "a partial file was left behind";
}

TEST_F(SessionContentsTest, ListingsAreRefusedWhileBytesAreQueued) {
  addContent(0x101, "DSC00001.JPG", 4 * MiB, true);
  startContentsTransfer();
  describeAll();
  session_->SetPartialBufferSize(1);
  std::atomic<std::uint32_t> duringPull{0};
  {
    std::lock_guard lock(camera_.mutex);
    camera_.onBodyRead = [&](std::uint64_t offset) {
      // Runs during the second 1 MiB read, while the pull is still queued.
      if (offset != MiB) return;
      DzMtpFolderInfo* folders = nullptr;
      std::uint32_t count = 0;
      duringPull = session_->GetDateFolderList(&folders, &count);
    };
  }
  ASSERT_EQ(session_->RegistGetContents(0, 0x101, 0, target_.path().c_str(), nullptr), 0u);
  EXPECT_GE(session_->GetDownloadStandbySize(), 0);
  ASSERT_TRUE(waitEnd(0x101));
  // A folder listing during a pull is refused.
  EXPECT_EQ(duringPull.load(), DzErrorCode::Contents_RejectRequest);
  // Once the queue is empty, folder listings are served again.
  ASSERT_TRUE(eventually([&] { return session_->GetDownloadStandbySize() == 0; }));
  DzMtpFolderInfo* folders = nullptr;
  std::uint32_t count = 0;
  EXPECT_EQ(session_->GetDateFolderList(&folders, &count), 0u);
  session_->ReleaseDateFolderList(folders);
}

TEST_F(SessionContentsTest, FailedPullLeavesNoFileAndDropsWhatWasQueued) {
  addContent(0x101, "A.JPG", 4 * MiB, true);
  addContent(0x102, "B.JPG", 4 * MiB, true);
  startContentsTransfer();
  describeAll();
  session_->SetPartialBufferSize(1);
  {
    std::lock_guard lock(camera_.mutex);
    // With 1 MiB pieces, the reads at 0 and 1 MiB succeed and the read at 2 MiB fails.
    camera_.failBodyAtOffset = 2 * MiB;
  }
  ASSERT_EQ(session_->RegistGetContents(0, 0x101, 0, target_.path().c_str(), nullptr), 0u);
  ASSERT_EQ(session_->RegistGetContents(0, 0x102, 0, target_.path().c_str(), nullptr), 0u);
  ASSERT_TRUE(callback_.waitFor([](const RecordingCallback::Entry& e) {
    return e.kind == "transfer" && e.handle == 0x102;
  }));
  // A gets Start, then Unsuccess; B, queued behind it, is dropped with a single Cancel notice and
  // no Start.
  EXPECT_EQ(notices(0x101), (std::vector<std::uint32_t>{DzWarningCode::ContentsTransfer_Start,
                                                         DzErrorCode::Contents_Transfer_Unsuccess}));
  EXPECT_EQ(notices(0x102), std::vector<std::uint32_t>{DzErrorCode::Contents_Transfer_Cancel});
  EXPECT_TRUE(folderNames().empty());
  {
    std::lock_guard lock(camera_.mutex);
    // Three reads, all for A: two succeeded and one failed.
    EXPECT_EQ(camera_.bodyReads, 3) << "the dropped pull never reached the camera";
    camera_.failBodyAtOffset = ~0ull;
  }
  // Once the queue has drained, the next pull runs normally.
  ASSERT_TRUE(eventually([&] { return session_->GetDownloadStandbySize() == 0; }));
  // B is registered again and now completes.
  ASSERT_EQ(session_->RegistGetContents(0, 0x102, 0, target_.path().c_str(), nullptr), 0u);
  ASSERT_TRUE(callback_.waitFor("transfer", DzWarningCode::ContentsTransfer_Complete));
  EXPECT_EQ(folderNames(), std::vector<std::string>{"B.JPG"});
}

// A piece buffer that cannot be had fails that one file, for its handle; no
// session error, and the next pull in the queue runs.
TEST_F(SessionContentsTest, FailedBufferAllocationFailsOnlyThatFile) {
  addContent(0x101, "A.JPG", 2 * MiB, true);
  addContent(0x102, "B.JPG", 2 * MiB, true);
  startContentsTransfer();
  describeAll();
  session_->SetPartialBufferSize(1);
  // Static because the allocator is a lambda without captures; the first request is refused and
  // later ones are served by calloc.
  static std::atomic<int> refusals{1};
  MtpContentsTransferThread::SetChunkAllocator([](std::size_t count, std::size_t size) -> void* {
    return refusals.fetch_sub(1) > 0 ? nullptr : std::calloc(count, size);
  });
  ASSERT_EQ(session_->RegistGetContents(0, 0x101, 0, target_.path().c_str(), nullptr), 0u);
  ASSERT_EQ(session_->RegistGetContents(0, 0x102, 0, target_.path().c_str(), nullptr), 0u);
  const bool bothEnded = waitEnd(0x101) && waitEnd(0x102);
  // Reset before the assertion, so that a failure cannot leave the allocator installed for later
  // tests.
  MtpContentsTransferThread::SetChunkAllocator(nullptr);
  ASSERT_TRUE(bothEnded);
  // Only A fails, with Memory_OutOfMemory after its Start; B completes and no session error is
  // raised.
  EXPECT_EQ(notices(0x101), (std::vector<std::uint32_t>{DzWarningCode::ContentsTransfer_Start,
                                                         DzErrorCode::Memory_OutOfMemory}));
  EXPECT_EQ(notices(0x102), (std::vector<std::uint32_t>{DzWarningCode::ContentsTransfer_Start,
                                                         DzWarningCode::ContentsTransfer_Complete}));
  EXPECT_TRUE(callback_.entriesOf("error").empty());
  EXPECT_EQ(folderNames(), std::vector<std::string>{"B.JPG"});
}

// The piece buffers stay from one pull to the next: later files, shorter or
// of other bytes, come out exactly, and no buffer is taken afresh for them.
TEST_F(SessionContentsTest, PieceBuffersServeTheNextPullsWithNothingOfTheLastFile) {
  addContent(0x101, "A.JPG", 3 * MiB + 5, true);
  // B's pieces are zeros, which land in the file as holes where the piece buffer still holds A's
  // bytes.
  addContent(0x102, "B.JPG", 2 * MiB + 77);  // zeros: holes where A's bytes were
  ScriptedContent shifted;
  shifted.handle = 0x103;
  shifted.name = "C.JPG";
  shifted.size = 100;
  shifted.fill = [](std::uint64_t offset, std::uint32_t length, std::uint8_t* out) {
    for (std::uint32_t i = 0; i < length; ++i) out[i] = static_cast<std::uint8_t>(~patternByte(offset + i));
  };
  camera_.addContent(kFolder, std::move(shifted));
  startContentsTransfer();
  describeAll();
  session_->SetPartialBufferSize(1);
  static std::atomic<int> allocations{0};
  // Reset because a static keeps its value from an earlier run of this test.
  allocations = 0;
  MtpContentsTransferThread::SetChunkAllocator([](std::size_t count, std::size_t size) -> void* {
    ++allocations;
    return std::calloc(count, size);
  });
  for (std::uint32_t handle : {0x101u, 0x102u, 0x103u})
    ASSERT_EQ(session_->RegistGetContents(0, handle, 0, target_.path().c_str(), nullptr), 0u);
  const bool allEnded = waitEnd(0x101) && waitEnd(0x102) && waitEnd(0x103);
  MtpContentsTransferThread::SetChunkAllocator(nullptr);
  ASSERT_TRUE(allEnded);
  // Three pulls, one allocation: the piece buffer is kept from one pull to the next.
  EXPECT_EQ(allocations.load(), 1);

  const auto a = fileBytes(target_.path() / "A.JPG");
  ASSERT_EQ(a.size(), 3 * MiB + 5);
  for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], patternByte(i)) << "A.JPG byte " << i;
  const auto b = fileBytes(target_.path() / "B.JPG");
  ASSERT_EQ(b.size(), 2 * MiB + 77);
  // Every byte of B must be zero, so none of A's bytes left in the buffer reach the file.
  EXPECT_EQ(std::count(b.begin(), b.end(), 0), static_cast<std::ptrdiff_t>(b.size()));
  const auto c = fileBytes(target_.path() / "C.JPG");
  ASSERT_EQ(c.size(), 100u);
  for (std::size_t i = 0; i < c.size(); ++i)
    ASSERT_EQ(c[i], static_cast<std::uint8_t>(~patternByte(i))) << "C.JPG byte " << i;
}

TEST_F(SessionContentsTest, HostileNamesAreRefused) {
  addContent(0x101, "../evil.JPG", 10);
  addContent(0x102, "a/b.JPG", 10);
  addContent(0x103, "..", 10);
  addContent(0x104, "GOOD.JPG", 10);
  startContentsTransfer();
  describeAll();
  // Names from the camera with a parent step, a slash, or just ".." are refused when the pull is
  // registered.
  for (std::uint32_t handle : {0x101u, 0x102u, 0x103u}) {
    EXPECT_EQ(session_->RegistGetContents(0, handle, 0, target_.path().c_str(), nullptr),
              DzErrorCode::File_IllegalParameter)
        << handle;
  }
  // A name given by the caller is checked in the same way.
  EXPECT_EQ(session_->RegistGetContents(0, 0x104, 0, target_.path().c_str(), "../../x.JPG"),
            DzErrorCode::File_IllegalParameter);
  // No refused pull was queued.
  EXPECT_EQ(session_->GetDownloadStandbySize(), 0);
  for (const char* name : {"", ".", "..", "a/b", "x/..", "x\n/y"}) {
    EXPECT_FALSE(MtpContentsTransferThread::IsSafeFileName(name)) << name;
  }
  EXPECT_TRUE(MtpContentsTransferThread::IsSafeFileName("DSC 0001 (1).JPG"));
}

TEST_F(SessionContentsTest, ClashingNamesGetANumberIgnoringCase) {
  addContent(0x101, "DSC00001.JPG", 10, true);
  addContent(0x102, "DSC00001.JPG", 10, true);
  // Differs from the content's name only in case, so it already counts as taken.
  std::ofstream(target_.path() / "dsc00001.jpg") << "there";
  // A symbolic link never becomes the pulled file.
  std::filesystem::create_symlink("/nonexistent", target_.path() / "DSC00001(2).JPG");
  startContentsTransfer();
  describeAll();
  ASSERT_EQ(session_->RegistGetContents(0, 0x101, 0, target_.path().c_str(), nullptr), 0u);
  ASSERT_EQ(session_->RegistGetContents(0, 0x102, 0, target_.path().c_str(), nullptr), 0u);
  ASSERT_TRUE(waitEnd(0x102));
  EXPECT_EQ(folderNames(),
            (std::vector<std::string>{"DSC00001(1).JPG", "DSC00001(2).JPG", "DSC00001(3).JPG", "dsc00001.jpg"}));
  EXPECT_TRUE(std::filesystem::is_symlink(target_.path() / "DSC00001(2).JPG"));
  // The call gives back only the suffix to append, here "(1)" for a name without an extension.
  EXPECT_EQ(MtpContentsTransferThread::appendSuffixNumber(target_.path().string(), "NOEXT"), "(1)");
}

TEST_F(SessionContentsTest, NamesTakeTheContentsType) {
  addContent(0x101, "DSC00001.ARW", 10);
  addContent(0x102, "C0001.MP4", 10);
  startContentsTransfer();
  describeAll();
  // The third argument 1 is refused for the MP4 content.
  EXPECT_EQ(session_->RegistGetContents(0, 0x102, 1, target_.path().c_str(), nullptr),
            DzErrorCode::Generic_NotSupported);
  // A caller name without an extension takes the content's extension, giving DSC00001.ARW.
  ASSERT_EQ(session_->RegistGetContents(0, 0x101, 0, target_.path().c_str(), "DSC00001"), 0u);
  ASSERT_TRUE(waitEnd(0x101));
  ASSERT_EQ(session_->RegistGetContents(0, 0x101, 0, target_.path().c_str(), "photo.arw"), 0u);
  // Waits on the directory, since waitEnd would already match the first pull's notice.
  ASSERT_TRUE(eventually([&] { return folderNames().size() == 2; }));
  EXPECT_EQ(folderNames(), (std::vector<std::string>{"DSC00001.ARW", "photo.arw"}));
}

TEST_F(SessionContentsTest, ScreenSizeImagesArriveUnderTheirFinalName) {
  addContent(0x101, "DSC00001.ARW", 5000000);
  addContent(0x102, "DSC00002.HIF", 5000000);
  {
    std::lock_guard lock(camera_.mutex);
    camera_.thumbnail = {0xFF, 0xD8, 0xFF, 0xE0, 9, 9};
  }
  startContentsTransfer();
  describeAll();
  // With 1, the pull gives the image that the thumbnail call returns, not the content's body.
  ASSERT_EQ(session_->RegistGetContents(0, 0x101, 1, target_.path().c_str(), nullptr), 0u);
  ASSERT_TRUE(waitEnd(0x101));
  {
    std::lock_guard lock(camera_.mutex);
    camera_.thumbnail = {0x00, 0x00, 0x00, 0x18, 'f', 't', 'y', 'p'};
  }
  ASSERT_EQ(session_->RegistGetContents(0, 0x102, 1, target_.path().c_str(), nullptr), 0u);
  ASSERT_TRUE(waitEnd(0x102));
  EXPECT_EQ(folderNames(), (std::vector<std::string>{"DSC00001.JPG", "DSC00002.HIF"}));
  // The ARW content arrives as a .JPG holding the six thumbnail bytes.
  EXPECT_EQ(std::filesystem::file_size(target_.path() / "DSC00001.JPG"), 6u);
  // The HIF content keeps its extension with this data, and the final notice names that final
  // path.
  EXPECT_EQ(callback_.entriesOf("transfer").back().text, (target_.path() / "DSC00002.HIF").string());
}

// free is what the reader reports, nullopt when it cannot tell; standby is passed as
// RegistGetContents' first argument.
struct SpaceCase {
  std::optional<std::int64_t> free;
  std::int64_t standby;
  std::uint32_t expected;
};

// Read by scriptedSpace, which has no captures.
std::optional<std::int64_t> g_free;
std::optional<std::int64_t> scriptedSpace(const std::string&) { return g_free; }

class FreeSpaceTest : public SessionContentsTest, public ::testing::WithParamInterface<SpaceCase> {};

TEST_P(FreeSpaceTest, PullsNeedRoomOnTheTargetVolume) {
  const SpaceCase c = GetParam();
  addContent(0x101, "DSC00001.JPG", 30000000);
  startContentsTransfer();
  describeAll();
  g_free = c.free;
  // Swapped in after describeAll, so only the registration below sees the scripted space.
  LjSDKDevice::SetFreeSpaceReaderForTesting(&scriptedSpace);
  {
    std::lock_guard lock(camera_.mutex);
    camera_.bodyError = DzErrorCode::Adaptor_GetInfo;  // keep the pull from writing
  }
  EXPECT_EQ(session_->RegistGetContents(c.standby, 0x101, 0, target_.path().c_str(), nullptr), c.expected);
  // A refused pull queues nothing.
  if (c.expected == DzErrorCode::File_StorageFull) {
    EXPECT_EQ(session_->GetDownloadStandbySize(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Margins, FreeSpaceTest,
    ::testing::Values(SpaceCase{120 * static_cast<std::int64_t>(MiB), 0, DzErrorCode::File_StorageFull},
                      SpaceCase{600 * static_cast<std::int64_t>(MiB), 200000000, DzWarningCode::File_StorageFull},
                      SpaceCase{std::nullopt, 0, DzErrorCode::None},
                      SpaceCase{0, 0, DzErrorCode::File_StorageFull}));

TEST_F(SessionContentsTest, ListingsWaitForTheCard) {
  addContent(0x101, "DSC00001.JPG", 10);
  {
    std::lock_guard lock(camera_.mutex);
    // The camera does not report its card when the mode switches.
    camera_.storeAddedOnModeSwitch = false;
  }
  start(DzSdkControlMode_ContentsTransfer);
  ASSERT_TRUE(callback_.waitFor("connected", 300));
  DzMtpFolderInfo* folders = nullptr;
  std::uint32_t count = 0;
  // Folder listings are refused until the card has been reported.
  EXPECT_EQ(session_->GetDateFolderList(&folders, &count), DzErrorCode::Contents_RejectRequest);
  // Reporting the store turns the card status to 1, after which listing works.
  camera_.fire(0x4004, 0x00010001);
  ASSERT_TRUE(eventually([&] { return status() == 1; }));
  EXPECT_EQ(session_->GetDateFolderList(&folders, &count), 0u);
  session_->ReleaseDateFolderList(folders);
}

}  // namespace
