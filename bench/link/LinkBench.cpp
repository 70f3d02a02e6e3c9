// The link benchmark: one generated card pulled through the SDK core and our
// network plug-in (in the application's pieces and in the core's own), by
// gphoto2 over plain PTP/IP, and as raw bytes through an SSH channel of the
// same simulated camera. Prints wall times, MiB/s and how
// our stack compares with the other two. Nothing here is asserted.

#include <libssh/libssh.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "camera-sdk/include/DZSDK/DzSDK.hpp"
#include "bench/support/CameraLinkLegs.hpp"
#include "tools/camera-sim/testing/SimulatorProcess.hpp"

namespace fs = std::filesystem;
using camsim::testing::SimulatorProcess;
using Clock = std::chrono::steady_clock;

namespace {

using bench::FolderTotals;
using bench::Leg;
using bench::folderTotals;
using bench::kMiB;
using bench::kPlainPtpIpPort;
using bench::kRawStreamPort;

// User name the simulator is started with and the SDK core connects as.
constexpr const char* kUser = "admin";
// Target file size; the card is split into files of about this many bytes.
constexpr std::uint64_t kFilePiece = 250'000'000;
// The piece size the application sets on every connection (its
// partialBufferMegabytes); the core's own default is 1 MiB on a network.
constexpr std::uint32_t kApplicationPieceMiB = 16;

// Counts the pulls that ended, whichever way.
class PullCallback final : public DZSDK::IDeviceCallback {
 public:
  // Every member below is guarded by mutex_, and every change wakes the waiters on changed_.
  void OnConnected(DZSDK::DeviceConnectionVersioin) override { set(connected_); }
  void OnDisconnected(std::uint32_t) override { set(disconnected_); }
  void OnPropertyChanged() override {}
  void OnPropertyChangedCodes(std::uint32_t, std::uint32_t*) override {}
  // Start notices are ignored; any other notice ends a pull, and anything but Complete also counts
  // as a failure and keeps its code for describeFailure.
  void OnNotifyContentsTransfer(std::uint32_t notify, std::uint32_t, char*) override {
    if (notify == DZSDK::DzWarningCode::ContentsTransfer_Start) return;
    std::lock_guard lock(mutex_);
    ++ended_;
    if (notify != DZSDK::DzWarningCode::ContentsTransfer_Complete) {
      ++failed_;
      lastFailure_ = notify;
    }
    changed_.notify_all();
  }
  void OnWarning(std::uint32_t) override {}
  void OnWarningExt(std::uint32_t, std::int32_t, std::int32_t, std::int32_t) override {}
  // Any error code wakes waitConnected, which stops waiting once it is nonzero.
  void OnError(std::uint32_t error) override {
    std::lock_guard lock(mutex_);
    error_ = error;
    changed_.notify_all();
  }

  // Waits up to 30 seconds; true only when the session connected, false on an error or a timeout.
  bool waitConnected() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return connected_ || error_ != 0; }) &&
           connected_;
  }
  // Both codes are printed in hex, with a mark when the session has ended.
  std::string describeFailure() {
    std::lock_guard lock(mutex_);
    char text[96];
    std::snprintf(text, sizeof text, "transfer 0x%X, error 0x%X%s", lastFailure_, error_,
                  disconnected_ ? ", session ended" : "");
    return text;
  }
  // False when a pull failed or the session ended first.
  bool waitEnded(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return ended_ >= count || disconnected_; });
    return ended_ >= count && failed_ == 0;
  }

 private:
  void set(bool& flag) {
    std::lock_guard lock(mutex_);
    flag = true;
    changed_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  bool connected_ = false;
  bool disconnected_ = false;
  int ended_ = 0;
  int failed_ = 0;
  std::uint32_t error_ = 0;
  std::uint32_t lastFailure_ = 0;
};

// Reads one property's current value; 0 when the call fails or returns other than one entry, and
// the properties are released either way.
std::uint64_t propertyValue(DZSDK::DzDeviceHandle handle, std::uint32_t code) {
  DZSDK::DzDeviceProperty* properties = nullptr;
  std::int32_t count = 0;
  std::uint64_t value = 0;
  if (DZSDK::GetSelectDeviceProperties(handle, 1, &code, &properties, &count) == 0 && count == 1)
    value = properties[0].GetCurrentValue();
  DZSDK::ReleaseDeviceProperties(handle, properties);
  return value;
}

// Times pulling every file of the card one at a time through the SDK core; pieceMiB sets the
// core's pull piece size, none leaves the core's default.
Leg pullThroughTheCore(const SimulatorProcess& sim, const std::string& password, const fs::path& root,
                       std::uint64_t cardBytes, std::optional<std::uint32_t> pieceMiB) {
  Leg leg{pieceMiB ? "SDK core + plug-in, " + std::to_string(*pieceMiB) + " MiB pieces"
                   : std::string("SDK core + plug-in, core's pieces"),
          std::nullopt, ""};
  const fs::path target = root / "core";
  fs::create_directories(target);
  ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  // The comma operator sets the note and returns the leg in one statement.
  if (!DZSDK::Init(0)) return leg.note = "the SDK core did not start", leg;
  const std::uint8_t mac[6] = {0x02, 0x00, 0x5E, 0x10, 0x00, 0x01};
  DZSDK::IDzCameraObjectInfo* info = nullptr;
  PullCallback callback;
  DZSDK::DzDeviceHandle handle = 0;
  // Every failure below sets a note and returns from this lambda, so the release steps after it
  // always run.
  [&] {
    if (DZSDK::CreateCameraObjectInfoEthernetConnection(&info, 7, 0x0100007F, mac, 1) != 0) {
      leg.note = "cannot register the camera";
      return;
    }
    // Points the camera object at the simulator's SSH port.
    info->SetDestinationPortNumber(0, sim.port("ssh"));
    char fingerprint[128] = {};
    std::uint32_t size = 0;
    // Connection goes ahead only if the host key the core reads matches the one the simulator
    // reported; the key is then passed to Connect.
    if (DZSDK::GetFingerprint(info, fingerprint, &size) != 0 || std::string(fingerprint, size) != sim.fingerprint()) {
      leg.note = "the camera's host key is not the one it announced";
      return;
    }
    if (DZSDK::Connect(info, &callback, &handle, DZSDK::DzSdkControlMode_ContentsTransfer, 0, kUser, password.c_str(),
                       fingerprint, size, nullptr) != 0 ||
        !callback.waitConnected()) {
      leg.note = "cannot connect";
      return;
    }
    // Polls the property every 20 ms until it reads 1 or 30 seconds pass; either way the code goes
    // on.
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (propertyValue(handle, 0x0726) != 1 && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Only set when a piece size was given.
    if (pieceMiB && DZSDK::SetDeviceSetting(handle, DZSDK::DzSettingKey_PartialTransferSize, *pieceMiB) != 0) {
      leg.note = "the core refused the piece size";
      return;
    }
    std::vector<std::uint32_t> contents;
    DZSDK::DzMtpFolderInfo* folders = nullptr;
    std::uint32_t folderCount = 0;
    if (DZSDK::GetDateFolderList(handle, &folders, &folderCount) != 0) {
      leg.note = "cannot list the card";
      return;
    }
    std::vector<std::uint32_t> folderHandles;
    // Folder handles are copied out before the list is released.
    for (std::uint32_t i = 0; i < folderCount; ++i) folderHandles.push_back(folders[i].GetHandle());
    DZSDK::ReleaseDateFolderList(handle, folders);
    for (const std::uint32_t folder : folderHandles) {
      std::uint32_t* handles = nullptr;
      std::uint32_t count = 0;
      // A folder whose handle list cannot be read is skipped; the byte check after the pulls then
      // shows the shortfall.
      if (DZSDK::GetContentsHandleList(handle, folder, &handles, &count) != 0) continue;
      contents.insert(contents.end(), handles, handles + count);
      DZSDK::ReleaseContentsHandleList(handle, handles);
    }
    // The core pulls only files whose details it has read, as an application does.
    for (const std::uint32_t content : contents) {
      DZSDK::DzMtpContentsInfo details;
      DZSDK::GetContentsDetailInfo(handle, content, &details);
    }
    const auto start = Clock::now();
    int pulled = 0;
    // One pull at a time: each waits for its own end before the next starts, and ++pulled gives
    // the running count that waitEnded expects.
    for (const std::uint32_t content : contents) {
      const DZSDK::DzError asked = DZSDK::PullContentsFile(handle, content, 0, target.c_str(), nullptr);
      if (asked != 0) {
        leg.note = "the core refused a pull (" + std::to_string(asked) + ")";
        return;
      }
      if (!callback.waitEnded(++pulled)) {
        leg.note = "a pull failed (" + callback.describeFailure() + ")";
        return;
      }
    }
    leg.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // A byte total that differs from the card's drops the time and keeps only the note.
    if (folderTotals(target).bytes != cardBytes) {
      leg.note = "pulled " + std::to_string(folderTotals(target).bytes) + " bytes, not the card's " + std::to_string(cardBytes);
      leg.seconds.reset();
    }
  }();
  // A handle is released only if Connect produced one.
  if (handle != 0) {
    DZSDK::Disconnect(handle);
    DZSDK::ReleaseDevice(handle);
  }
  if (info) info->Release();
  DZSDK::Release();
  fs::remove_all(target);
  return leg;
}

}  // namespace

int main(int argc, char** argv) {
  // Defaults: a 2,000,000,000-byte card and no piece size given.
  std::uint64_t cardBytes = 2'000'000'000;
  std::optional<std::uint32_t> pieceMiB;  // none: the core's own piece size
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--size" || arg == "-s") && i + 1 < argc) {
      const auto size = bench::parseSize(argv[++i], 1);
      if (!size) {
        std::fprintf(stderr, "bench_link: --size takes a size such as 2G, 500M or 123456789\n");
        return 2;
      }
      cardBytes = *size;
    } else if (arg == "--piece-mib" && i + 1 < argc) {
      const std::string text = argv[++i];
      if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos ||
          std::stoul(text) == 0) {
        std::fprintf(stderr, "bench_link: --piece-mib takes a number of MiB from 1 to 9999\n");
        return 2;
      }
      pieceMiB = static_cast<std::uint32_t>(std::stoul(text));
    } else {
      std::fprintf(stderr, "usage: bench_link [--size BYTES[K|M|G|MiB|GiB]] [--piece-mib N]\n"
                           "  --size       card size, 2G by default\n"
                           "  --piece-mib  the SDK core's pull piece size (by default the application's 16 MiB, then the core's own)\n");
      // Help exits with 0; any other unknown or incomplete argument exits with 2.
      return arg == "--help" || arg == "-h" ? 0 : 2;
    }
  }
  // Files of about 250 MB; the card is exactly cardBytes when it divides.
  const std::uint64_t files = std::max<std::uint64_t>(1, cardBytes / kFilePiece);
  // 2,000,000,000 bytes gives 8 files of 250,000,000; 500,000,000 gives 2; anything under
  // 250,000,000 gives one file of the whole card.
  const std::uint64_t fileSize = cardBytes / files;
  cardBytes = fileSize * files;
  // Files per day equals the file count, so the whole card lies in one day folder.
  const std::vector<std::string> cardArgs = {"--generate", std::to_string(files), "--files-per-day",
                                             std::to_string(files), "--file-size", std::to_string(fileSize)};

  char pattern[] = "/tmp/bench-link-XXXXXX";
  if (!::mkdtemp(pattern)) {
    std::perror("bench_link: mkdtemp");
    return 1;
  }
  const fs::path root = pattern;
  const std::string password = bench::freshPassword();
  std::printf("card: %llu files of %llu bytes (%.1f MiB in all), simulated camera on 127.0.0.1\n",
              static_cast<unsigned long long>(files), static_cast<unsigned long long>(fileSize), cardBytes / kMiB);

  // Our stack as the application drives it and, unless a piece size is
  // given, with the core's own default pieces as well.
  std::vector<std::optional<std::uint32_t>> pieceSizes{pieceMiB};
  // Without a given size there are two core legs: the application's 16 MiB pieces, then the core's
  // own.
  if (!pieceMiB) pieceSizes = {kApplicationPieceMiB, std::nullopt};
  std::vector<Leg> cores;
  Leg gphoto2, raw;
  {
    std::vector<std::string> args = cardArgs;
    args.insert(args.end(), {"--state", (root / "state").string(), "--address", "127.0.0.1", "--user", kUser,
                             "--raw-stream-port", std::to_string(kRawStreamPort)});
    // No SSH port is given here, so the core leg reads the port the simulator reports under ssh.
    SimulatorProcess sim(VUVA_CAMERA_SIM_PATH, args, password);
    if (!sim.ready()) {
      std::fprintf(stderr, "bench_link: the simulated camera did not start: %s\n", sim.readyLine().c_str());
      fs::remove_all(root);
      return 1;
    }
    // Each core leg starts and releases the SDK core itself, so the legs run one after another on
    // the same simulator.
    for (const auto& piece : pieceSizes) cores.push_back(pullThroughTheCore(sim, password, root, cardBytes, piece));
    raw = bench::rawBytesOverSsh(sim, "127.0.0.1", kUser, password, cardBytes);
  }
  // Runs after the simulator block has ended.
  gphoto2 = bench::pullWithGphoto2(VUVA_CAMERA_SIM_PATH, cardArgs, root, cardBytes);

  for (const Leg& core : cores) bench::print(core, cardBytes);
  bench::print(gphoto2, cardBytes);
  bench::print(raw, cardBytes);
  // cores was filled in pieceSizes order, so index i names the same leg in both.
  for (std::size_t i = 0; i < cores.size(); ++i) {
    const std::string pieces = pieceSizes[i] ? std::to_string(*pieceSizes[i]) + " MiB pieces" : "core's pieces";
    bench::printRatio(("ratio SDK core (" + pieces + ") / gphoto2:").c_str(), cores[i], gphoto2, "our stack");
    bench::printRatio(("ratio SDK core (" + pieces + ") / raw SSH channel:").c_str(), cores[i], raw, "our stack");
  }
  fs::remove_all(root);
  return 0;
}
