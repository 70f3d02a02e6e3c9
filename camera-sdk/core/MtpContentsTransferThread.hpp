#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "camera-sdk/core/LjSessionThread.hpp"
#include "camera-sdk/include/DZSDK/DzError.hpp"

namespace DZSDK {

class LjSDKDevice;

// One queued pull.
struct ContentsParameter {
  std::uint32_t handle = 0;
  std::uint64_t size = 0;
  std::uint16_t transferSize = 0;  // 0 the original, 1 the screen-size image
  std::string folder;
  std::string fileName;
  // The start of the thread the pull was queued under: a pull carried on
  // from before a restart counts in no total and sets no state of the next.
  std::uint64_t generation = 0;
};

// The transfer thread of a contents-transfer session: takes the queued
// pulls in order, creates each file under a free name in its folder and
// reads the content in chunks into it, reporting start, progress, completion
// or failure. A pull that fails or is cancelled leaves no file behind.
// Every queued pull ends with exactly one end report: pulls still queued when
// the thread is stopped or cancelled (a restart or a release of the session)
// are reported by the thread as cancelled (Contents_Transfer_Cancel) before
// it ends or takes a pull queued after a restart.
// The session embeds this object for its whole life and joins its thread; the
// thread holds no reference to the session.
class MtpContentsTransferThread {
 public:
  // Transfer states.
  static constexpr int kStateNormal = 0;
  static constexpr int kStateCancel = 1;
  static constexpr int kStateFailed = 2;

  static constexpr std::uint64_t kProgressIntervalMs = 251;
  static constexpr std::uint64_t kDefaultChunk = 2047ull << 20;
  // Pieces up to this size are pulled into two alternating buffers.
  static constexpr std::uint64_t kDoubleBufferLimit = 64ull << 20;

  explicit MtpContentsTransferThread(LjSDKDevice* session);
  ~MtpContentsTransferThread();
  MtpContentsTransferThread(const MtpContentsTransferThread&) = delete;
  MtpContentsTransferThread& operator=(const MtpContentsTransferThread&) = delete;

  // Started again from the transfer thread itself (a restart from one of its
  // callbacks), the running thread carries on with the new connection: the
  // pull in progress ends over it, reporting after the restart returned, and
  // counts in none of the new connection's totals or states.
  DzError StartThread();
  // Drops the queue and joins; the loop ends after the pull in progress. The
  // dropped pulls are reported as cancelled, by the thread before it ends (or
  // here, after the join, for any the thread did not see). On the transfer
  // thread itself it only stops the loop; the owner joins later.
  DzError StopThread();
  // As StopThread without the join.
  void CancelThread();

  void AddQue(std::uint32_t handle, std::uint64_t size, std::uint16_t transferSize, const std::string& folder,
              const std::string& fileName);
  void DoTransferCancel(int state) noexcept { state_.store(state); }
  int GetTransferState() const noexcept { return state_.load(); }
  std::uint64_t GetTotalDataSize() const;
  std::uint64_t GetProgress() const;
  // Every byte of content that has arrived in this thread's life, counted
  // while a piece is still arriving: the liveness of a slow link.
  std::uint64_t GetArrivedBytes() const;

  // A free name for name in folder: "base(n).ext" with the smallest n that
  // no entry takes (compared without regard to case); empty when the folder
  // cannot be made.
  static std::string appendSuffixNumber(const std::string& folder, const std::string& name);
  static bool isExistFile(const std::string& folder, const std::string& name);
  // Whether a camera's file name can be used as one path component.
  static bool IsSafeFileName(const std::string& name);

  // How a pull's piece buffer is allocated (calloc by default); tests put a
  // failing one here. Null restores the default.
  using ChunkAllocator = void* (*)(std::size_t count, std::size_t size);
  static void SetChunkAllocator(ChunkAllocator allocator) noexcept;

 private:
  void runProcessingLoop();
  std::unique_ptr<ContentsParameter> takeItem();
  // Reports each dropped pull as cancelled.
  void reportDropped();
  // Whether the pull was queued under the thread's current start.
  bool ofCurrentStart(const ContentsParameter& item) const;
  bool pullItem(const ContentsParameter& item);  // false ends the loop
  void pullScreennail(const ContentsParameter& item, std::uint64_t chunk);
  void finishItem(const ContentsParameter& item);
  int createUniqueFile(const std::string& folder, std::string& name, std::string& path, DzError& failure);

  // A piece buffer of at least `size` bytes for slot 0 or 1, kept for the
  // next pull when pieces are no larger than kDoubleBufferLimit; null when
  // it cannot be had.
  std::uint8_t* pieceBuffer(int slot, std::uint64_t size);
  void releasePieceBuffer(int slot, std::uint8_t* buffer) noexcept;
  void freeKeptBuffers() noexcept;

  LjSDKDevice* session_;  // the owning session
  // The transfer thread's own.
  // Memory taken afresh for each file is new pages, and faulting them in one
  // by one while the first pieces arrive halved the link's speed for them;
  // so the buffers stay from one pull to the next, for the thread's life.
  struct KeptBuffer {
    std::uint8_t* bytes = nullptr;
    std::uint64_t capacity = 0;
  };
  KeptBuffer kept_[2];
  mutable std::mutex lock_;  // total, progress, queue
  std::condition_variable wake_;
  std::deque<std::unique_ptr<ContentsParameter>> queue_;  // callers add, the thread takes; under lock_
  // Pulls dropped by a stop, waiting for their report; under lock_.
  std::deque<std::unique_ptr<ContentsParameter>> dropped_;
  std::uint64_t generation_ = 0;                          // advanced by each start; under lock_
  bool released_ = false;                                 // under lock_
  LjSessionThread thread_;  // the owning session's threads start and join it
  std::atomic<bool> stop_{false};  // set by any thread, read by the transfer thread
  std::uint64_t total_ = 0;
  std::atomic<int> state_{kStateNormal};
  std::uint64_t progress_ = 0;
  // Bytes of the pieces already read, and of the piece being read (written
  // by the connection as it arrives; read only through std::atomic_ref).
  std::atomic<std::uint64_t> arrivedBefore_{0};
  alignas(std::atomic_ref<std::uint32_t>::required_alignment) mutable std::uint32_t pieceArrived_ = 0;
};

}  // namespace DZSDK
