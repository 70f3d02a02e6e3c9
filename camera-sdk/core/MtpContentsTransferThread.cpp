#include "camera-sdk/core/MtpContentsTransferThread.hpp"

#include <fcntl.h>
#include <strings.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <vector>

#include "camera-sdk/core/LjClock.hpp"
#include "camera-sdk/core/MtpChunkWriter.hpp"
#include "camera-sdk/core/LjSDKDevice.hpp"
#include "camera-sdk/core/LjSaveFolderLock.hpp"
#include "camera-sdk/portability/XpFileOperation.hpp"

namespace DZSDK {

namespace {


// Entries of a folder, sorted without regard to case.
std::vector<std::string> folderEntries(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  names.push_back(".");
  names.push_back("..");
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
  return names;
}

bool containsNoCase(const std::vector<std::string>& sorted, const std::string& name) {
  return std::binary_search(sorted.begin(), sorted.end(), name, [](const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
  });
}

}  // namespace

MtpContentsTransferThread::MtpContentsTransferThread(LjSDKDevice* session) : session_(session) {}

MtpContentsTransferThread::~MtpContentsTransferThread() {
  // The session has stopped the thread and heard every report by now; what is
  // left goes without a word, since the session is ending around this object.
  CancelThread();
  thread_.Join();
}

bool MtpContentsTransferThread::IsSafeFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

bool MtpContentsTransferThread::isExistFile(const std::string& folder, const std::string& name) {
  return containsNoCase(folderEntries(folder), name);
}

std::string MtpContentsTransferThread::appendSuffixNumber(const std::string& folder, const std::string& name) {
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) {
    // Owner-only, like the files pulled into it.
    XpFileOperation::MakeDirRecursively(XpStringT<char>(folder.c_str()));
    if (!std::filesystem::is_directory(folder, error)) return {};
  }
  const auto dot = name.rfind('.');
  const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
  const std::string base = dot == std::string::npos ? std::string() : name.substr(0, dot);
  const std::vector<std::string> entries = folderEntries(folder);
  for (unsigned long n = 1;; ++n) {
    const std::string candidate = base + "(" + std::to_string(n) + ")" + extension;
    if (containsNoCase(entries, candidate)) continue;
    if (std::filesystem::exists(std::filesystem::path(folder) / candidate, error)) continue;
    return candidate;
  }
}

DzError MtpContentsTransferThread::StartThread() {
  const bool carryOn = thread_.IsCurrent();
  if (!carryOn) StopThread();
  {
    std::lock_guard lock(lock_);
    released_ = false;
    state_.store(kStateNormal);
    total_ = 0;
    progress_ = 0;
    ++generation_;
    stop_.store(false);
  }
  if (carryOn) return DzErrorCode::None;
  thread_.Start([this] {
    runProcessingLoop();
    freeKeptBuffers();
  });
  return DzErrorCode::None;
}

void MtpContentsTransferThread::CancelThread() {
  {
    std::lock_guard lock(lock_);
    state_.store(kStateNormal);
    total_ = 0;
    progress_ = 0;
    // The queued pulls are reported as cancelled by the thread, the one that
    // reports pulls, before it ends or takes the next pull.
    for (auto& item : queue_) dropped_.push_back(std::move(item));
    queue_.clear();
    stop_.store(true);
    released_ = true;
  }
  wake_.notify_all();
}

DzError MtpContentsTransferThread::StopThread() {
  CancelThread();
  // Pulls queued after the thread's last look at the queue, or with no
  // thread to take them, are reported here once it has ended.
  if (thread_.Join()) reportDropped();
  return DzErrorCode::None;
}

void MtpContentsTransferThread::reportDropped() {
  for (;;) {
    std::unique_ptr<ContentsParameter> item;
    {
      std::lock_guard lock(lock_);
      if (dropped_.empty()) return;
      item = std::move(dropped_.front());
      dropped_.pop_front();
    }
    session_->OnNotifyContentsTransfer(DzErrorCode::Contents_Transfer_Cancel, item->handle, nullptr);
  }
}

bool MtpContentsTransferThread::ofCurrentStart(const ContentsParameter& item) const {
  std::lock_guard lock(lock_);
  return item.generation == generation_;
}

void MtpContentsTransferThread::AddQue(std::uint32_t handle, std::uint64_t size, std::uint16_t transferSize,
                                       const std::string& folder, const std::string& fileName) {
  auto item = std::make_unique<ContentsParameter>();
  item->handle = handle;
  item->size = size;
  item->transferSize = transferSize;
  item->folder = folder;
  item->fileName = fileName;
  {
    std::lock_guard lock(lock_);
    item->generation = generation_;
    total_ += size;
    queue_.push_back(std::move(item));
  }
  wake_.notify_all();
}

std::uint64_t MtpContentsTransferThread::GetTotalDataSize() const {
  std::lock_guard lock(lock_);
  return total_;
}

std::uint64_t MtpContentsTransferThread::GetProgress() const {
  std::lock_guard lock(lock_);
  return progress_;
}

namespace {
void* zeroedChunk(std::size_t count, std::size_t size) { return std::calloc(count, size); }
std::atomic<MtpContentsTransferThread::ChunkAllocator> chunkAllocator{&zeroedChunk};
}  // namespace

void MtpContentsTransferThread::SetChunkAllocator(ChunkAllocator allocator) noexcept {
  chunkAllocator.store(allocator ? allocator : &zeroedChunk);
}

namespace {
// Maps the whole pages of a new buffer in one call: page by page, the
// faults would fall on the connection's thread as the first piece arrives.
void prefault(void* bytes, std::size_t size) noexcept {
#ifdef MADV_POPULATE_WRITE
  if (!bytes) return;
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = (reinterpret_cast<std::uintptr_t>(bytes) + page - 1) / page * page;
  const auto end = (reinterpret_cast<std::uintptr_t>(bytes) + size) / page * page;
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);  // best effort
#else
  (void)bytes;
  (void)size;
#endif
}
}  // namespace

std::uint8_t* MtpContentsTransferThread::pieceBuffer(int slot, std::uint64_t size) {
  KeptBuffer& kept = kept_[slot];
  if (kept.bytes && kept.capacity >= size) return kept.bytes;
  std::free(kept.bytes);
  kept = {};
  // The first buffer comes from the replaceable allocator; without a second
  // one a pull simply does not overlap writing.
  void* bytes = slot == 0 ? chunkAllocator.load()(static_cast<std::size_t>(size), 1)
                          : std::calloc(static_cast<std::size_t>(size), 1);
  if (bytes && size <= kDoubleBufferLimit) {
    kept = {static_cast<std::uint8_t*>(bytes), size};
    prefault(bytes, static_cast<std::size_t>(size));
  }
  return static_cast<std::uint8_t*>(bytes);
}

void MtpContentsTransferThread::releasePieceBuffer(int slot, std::uint8_t* buffer) noexcept {
  if (buffer != kept_[slot].bytes) std::free(buffer);
}

void MtpContentsTransferThread::freeKeptBuffers() noexcept {
  for (KeptBuffer& kept : kept_) {
    std::free(kept.bytes);
    kept = {};
  }
}

std::uint64_t MtpContentsTransferThread::GetArrivedBytes() const {
  return arrivedBefore_.load(std::memory_order_relaxed) +
         std::atomic_ref<std::uint32_t>(pieceArrived_).load(std::memory_order_relaxed);
}

std::unique_ptr<ContentsParameter> MtpContentsTransferThread::takeItem() {
  std::unique_lock lock(lock_);
  wake_.wait(lock, [this] { return !queue_.empty() || released_; });
  if (queue_.empty()) return nullptr;
  auto item = std::move(queue_.front());
  queue_.pop_front();
  return item;
}

void MtpContentsTransferThread::finishItem(const ContentsParameter& item) {
  bool drained = false;
  {
    std::lock_guard lock(lock_);
    if (item.generation == generation_) {
      if (total_ == 0) return;  // already reset by a stop or cancel
      total_ = item.size < total_ ? total_ - item.size : 0;
    }
    // A pull carried on from before a restart counts in no total of the new
    // start; its end only settles a cancel that nothing queued is left for.
    if (total_ == 0) {
      state_.store(kStateNormal);
      drained = true;
    }
  }
  if (drained) session_->DoUpdateCancelContentsTransferEnable(0);
}

void MtpContentsTransferThread::runProcessingLoop() {
  for (;;) {
    reportDropped();
    if (stop_.load()) break;
    std::unique_ptr<ContentsParameter> item = takeItem();
    if (!item) continue;  // the queue was released: the stop is set
    if (stop_.load()) {
      session_->OnNotifyContentsTransfer(DzErrorCode::Contents_Transfer_Cancel, item->handle, nullptr);
      continue;
    }
    if (state_.load() != kStateNormal) {
      session_->OnNotifyContentsTransfer(DzErrorCode::Contents_Transfer_Cancel, item->handle, nullptr);
      finishItem(*item);
      continue;
    }
    session_->DoUpdateCancelContentsTransferEnable(1);
    if (!pullItem(*item)) break;
  }
  reportDropped();
}

// Creates the file under a free name; -1 and the failure to report when it
// cannot. The folder lock keeps other threads from taking the same name.
int MtpContentsTransferThread::createUniqueFile(const std::string& folder, std::string& name, std::string& path,
                                                DzError& failure) {
  LjSaveFolderGuard guard(folder);
  if (!IsSafeFileName(name)) {
    failure = DzErrorCode::File_CantOpen;
    return -1;
  }
  if (isExistFile(folder, name)) {
    name = appendSuffixNumber(folder, name);
    if (name.empty()) {
      failure = DzErrorCode::File_AlreadyExists;
      return -1;
    }
  }
  const std::string asked = name;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    path = (std::filesystem::path(folder) / name).string();
    // The user's photos: readable by the user alone, whatever the umask.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    if (errno != EEXIST) break;
    // Someone outside the process took the name meanwhile.
    name = appendSuffixNumber(folder, asked);
    if (name.empty()) {
      failure = DzErrorCode::File_AlreadyExists;
      return -1;
    }
  }
  failure = DzErrorCode::File_CantOpen;
  return -1;
}

bool MtpContentsTransferThread::pullItem(const ContentsParameter& item) {
  const DzError space = session_->checkHardDiskSizeAtMtp(item.folder, static_cast<std::int64_t>(item.size));
  if (space == DzWarningCode::File_StorageFull) session_->OnWarning(DzWarningCode::File_StorageFull);
  if (space == DzErrorCode::File_StorageFull) {
    session_->OnNotifyContentsTransfer(DzErrorCode::File_StorageFull, item.handle, nullptr);
    finishItem(item);
    return true;
  }
  const std::uint32_t megabytes = session_->GetReqPartialBufferSize();
  std::uint64_t chunk = (megabytes != 0 && megabytes != LjSDKDevice::kPartialBufferUnset)
                            ? std::uint64_t{megabytes} << 20
                            : kDefaultChunk;
  chunk = std::min({chunk, kDefaultChunk, item.size});
  if (item.transferSize != 0) {
    pullScreennail(item, chunk);
    return true;
  }

  std::string name = item.fileName;
  std::string path;
  DzError failure = DzErrorCode::None;
  int fd = createUniqueFile(item.folder, name, path, failure);
  if (fd < 0) {
    session_->OnNotifyContentsTransfer(failure, item.handle, nullptr);
    finishItem(item);
    return true;
  }

  {
    std::lock_guard lock(lock_);
    progress_ = 0;
  }
  session_->OnNotifyContentsTransfer(DzWarningCode::ContentsTransfer_Start, item.handle, nullptr);
  session_->UpdateTransferProgress(item.handle, 0);

  auto removeFile = [&] {
    if (fd >= 0) close(fd);
    fd = -1;
    unlink(path.c_str());
  };

  // Two buffers when pieces are modest: one fills from the camera while the
  // writer puts the other on disk. Large pieces keep to one buffer, so memory
  // stays what the piece-size setting asks for.
  std::uint8_t* buffers[2] = {nullptr, nullptr};
  if (chunk != 0) {
    buffers[0] = pieceBuffer(0, chunk);
    if (!buffers[0]) {
      // Only this file fails, reported for its handle: memory may well be
      // there for the next one, so the session and the queue go on.
      removeFile();
      session_->OnNotifyContentsTransfer(DzErrorCode::Memory_OutOfMemory, item.handle, nullptr);
      session_->UpdateTransferProgress(0, 0);
      finishItem(item);
      return true;
    }
    // Without a second buffer the pull simply does not overlap writing.
    if (chunk <= kDoubleBufferLimit && chunk < item.size) buffers[1] = pieceBuffer(1, chunk);
  }

  enum class Ending { Complete, Failed, Cancelled };
  Ending ending = Ending::Complete;
  std::uint64_t progress = 0;
  std::uint64_t last = LjClock::Get().NowMs();
  {
    MtpChunkWriter writer(fd);
    int filling = 0;
    for (;;) {
      const int state = state_.load();
      if (state == kStateCancel) {
        ending = Ending::Cancelled;
        break;
      }
      if (state == kStateFailed) {
        ending = Ending::Failed;
        break;
      }
      if (progress >= item.size) break;
      const auto length = static_cast<std::uint32_t>(std::min<std::uint64_t>(chunk, item.size - progress));
      std::uint8_t* buffer = buffers[filling];
      // The plug-in keeps pieceArrived_ current while the piece comes in, so a
      // slow link shows as alive long before the whole piece is here, and the
      // writer puts each arrived megabyte on disk while the rest comes.
      if (!writer.follow(buffer, length, &pieceArrived_)) {
        ending = Ending::Failed;
        break;
      }
      const DzError read = session_->DoPullContents(item.handle, progress, length, buffer, &pieceArrived_);
      std::atomic_ref<std::uint32_t> piece(pieceArrived_);
      const std::uint32_t received = piece.load(std::memory_order_acquire);
      // A read that brings nothing, or more than asked, is a failed read.
      const bool good = read == DzErrorCode::None && received != 0 && received <= length;
      if (!good) writer.drop();
      const bool written = good && writer.complete(received);
      // Only now, with the writer no longer reading the count, does it restart.
      arrivedBefore_.fetch_add(received, std::memory_order_relaxed);
      piece.store(0, std::memory_order_relaxed);
      if (!written) {
        ending = Ending::Failed;
        break;
      }
      // The writer holds this buffer until the follow() after next returns.
      if (buffers[1]) filling ^= 1;
      else if (!writer.finish()) {
        ending = Ending::Failed;
        break;
      }
      progress += received;
      {
        std::lock_guard lock(lock_);
        progress_ = progress;
      }
      if (progress >= item.size) break;
      const std::uint64_t now = LjClock::Get().NowMs();
      if (now - last >= kProgressIntervalMs) {
        session_->UpdateTransferProgress(item.handle,
                                         static_cast<std::uint32_t>(static_cast<double>(progress) / item.size * 100.0));
        last = now;
      }
    }
    // A file that goes away need not be written to the end.
    if (ending != Ending::Complete) writer.drop();
    // Every piece is on disk (or has failed) before the file is closed or removed.
    if (!writer.finish() && ending == Ending::Complete) ending = Ending::Failed;
  }
  releasePieceBuffer(0, buffers[0]);
  releasePieceBuffer(1, buffers[1]);

  if (ending == Ending::Complete) {
    // Zero blocks at the end were skipped; the size comes from truncating.
    const bool sized = ftruncate(fd, static_cast<off_t>(item.size)) == 0;
    const bool closed = close(fd) == 0;
    fd = -1;
    if (!sized || !closed) {
      ending = Ending::Failed;
    } else {
      session_->UpdateTransferProgress(item.handle, 100);
      session_->OnNotifyContentsTransfer(DzWarningCode::ContentsTransfer_Complete, item.handle, path.c_str());
      if (state_.load() == kStateCancel) session_->OnWarning(DzWarningCode::ContentsTransferCancel_Error);
    }
  }
  // The partial file is gone before the caller hears of the failure.
  if (ending == Ending::Failed) {
    removeFile();
    session_->OnNotifyContentsTransfer(DzErrorCode::Contents_Transfer_Unsuccess, item.handle, nullptr);
    int normal = kStateNormal;
    if (ofCurrentStart(item) && !state_.compare_exchange_strong(normal, kStateFailed) && normal == kStateCancel) {
      ending = Ending::Cancelled;
    }
  }
  if (ending == Ending::Cancelled) {
    removeFile();
    session_->OnWarning(DzWarningCode::ContentsTransferCancel_Success);
    session_->OnNotifyContentsTransfer(DzErrorCode::Contents_Transfer_Cancel, item.handle, nullptr);
  }
  session_->UpdateTransferProgress(0, 0);
  finishItem(item);
  return true;
}

// The camera's screen-size image: read at once into a temporary file, which
// takes its final name (".HIF" unless the image is a JPEG) once complete.
void MtpContentsTransferThread::pullScreennail(const ContentsParameter& item, std::uint64_t chunk) {
  const auto dot = item.fileName.rfind('.');
  std::string temporaryName = (dot == std::string::npos ? item.fileName : item.fileName.substr(0, dot)) + ".temp";
  std::string temporaryPath;
  DzError failure = DzErrorCode::None;
  int fd = createUniqueFile(item.folder, temporaryName, temporaryPath, failure);
  if (fd < 0) {
    session_->OnNotifyContentsTransfer(DzErrorCode::Contents_Transfer_Unsuccess, item.handle, nullptr);
    finishItem(item);
    return;
  }
  session_->OnNotifyContentsTransfer(DzWarningCode::ContentsTransfer_Start, item.handle, nullptr);
  session_->UpdateTransferProgress(item.handle, 0);

  const std::uint64_t capacity = std::max<std::uint64_t>(chunk, 1) + 4;
  std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[capacity]());
  ImageDataBlock block{0, static_cast<std::uint32_t>(capacity), buffer.get(), 0, 0};
  std::uint32_t length = 0;
  const bool read = buffer && session_->DoGetScreennail(item.handle, &block) == DzErrorCode::None &&
                    block.imageSize >= 4 && block.imageSize <= capacity &&
                    (std::memcpy(&length, buffer.get(), 4), length != 0 && length + 4u <= block.imageSize);
  bool ok = read && state_.load() == kStateNormal;
  if (ok && !MtpChunkWriter::writeWithHoles(fd, buffer.get() + 4, length)) {
    close(fd);
    unlink(temporaryPath.c_str());
    session_->OnNotifyContentsTransfer(DzErrorCode::File_CantWrite, item.handle, nullptr);
    session_->UpdateTransferProgress(0, 0);
    finishItem(item);
    return;
  }
  if (ok) ok = ftruncate(fd, static_cast<off_t>(length)) == 0;
  close(fd);
  std::string finalPath;
  if (ok) {
    LjSaveFolderGuard guard(item.folder);
    const bool jpeg = length >= 2 && buffer[4] == 0xFF && buffer[5] == 0xD8;
    const auto asked = item.fileName.rfind('.');
    std::string finalName =
        jpeg ? item.fileName : (asked == std::string::npos ? item.fileName : item.fileName.substr(0, asked)) + ".HIF";
    if (isExistFile(item.folder, finalName)) finalName = appendSuffixNumber(item.folder, finalName);
    finalPath = (std::filesystem::path(item.folder) / finalName).string();
    // A hard link never replaces an existing file, unlike a rename.
    ok = !finalName.empty() && link(temporaryPath.c_str(), finalPath.c_str()) == 0;
  }
  unlink(temporaryPath.c_str());
  if (ok) {
    session_->UpdateTransferProgress(item.handle, 100);
    session_->OnNotifyContentsTransfer(DzWarningCode::ContentsTransfer_Complete, item.handle, finalPath.c_str());
  } else {
    session_->OnNotifyContentsTransfer(DzErrorCode::Contents_Transfer_Unsuccess, item.handle, nullptr);
    int normal = kStateNormal;
    if (ofCurrentStart(item)) state_.compare_exchange_strong(normal, kStateFailed);
  }
  session_->UpdateTransferProgress(0, 0);
  finishItem(item);
}

}  // namespace DZSDK
