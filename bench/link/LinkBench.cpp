// The link benchmark: one generated card pulled through the SDK core and our
// network plug-in, by gphoto2 over plain PTP/IP, and as raw bytes through an
// SSH channel of the same simulated camera. Prints wall times, MiB/s and how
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
#include "tools/camera-sim/testing/SimulatorProcess.hpp"

namespace fs = std::filesystem;
using camsim::testing::SimulatorProcess;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kUser = "admin";
constexpr std::uint16_t kRawStreamPort = 15799;  // an SSH destination only, never a listening port
constexpr std::uint16_t kPlainPtpIpPort = 15740;  // gphoto2 knows no other
constexpr std::uint64_t kFilePiece = 250'000'000;
constexpr double kMiB = 1024.0 * 1024.0;

struct Leg {
  std::string name;
  std::optional<double> seconds;  // none: skipped or failed
  std::string note;
};

// A password made for this run only.
std::string freshPassword() {
  std::random_device random;
  std::string text;
  for (int i = 0; i < 24; ++i) text += "0123456789abcdef"[random() % 16];
  return text;
}

bool loopbackPortFree(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return free;
}

std::uint64_t folderBytes(const fs::path& dir) {
  std::uint64_t total = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file()) total += entry.file_size();
  return total;
}

// Counts the pulls that ended, whichever way.
class PullCallback final : public DZSDK::IDeviceCallback {
 public:
  void OnConnected(DZSDK::DeviceConnectionVersioin) override { set(connected_); }
  void OnDisconnected(std::uint32_t) override { set(disconnected_); }
  void OnPropertyChanged() override {}
  void OnPropertyChangedCodes(std::uint32_t, std::uint32_t*) override {}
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
  void OnError(std::uint32_t error) override {
    std::lock_guard lock(mutex_);
    error_ = error;
    changed_.notify_all();
  }

  bool waitConnected() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return connected_ || error_ != 0; }) &&
           connected_;
  }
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

std::uint64_t propertyValue(DZSDK::DzDeviceHandle handle, std::uint32_t code) {
  DZSDK::DzDeviceProperty* properties = nullptr;
  std::int32_t count = 0;
  std::uint64_t value = 0;
  if (DZSDK::GetSelectDeviceProperties(handle, 1, &code, &properties, &count) == 0 && count == 1)
    value = properties[0].GetCurrentValue();
  DZSDK::ReleaseDeviceProperties(handle, properties);
  return value;
}

Leg pullThroughTheCore(const SimulatorProcess& sim, const std::string& password, const fs::path& root,
                       std::uint64_t cardBytes, std::optional<std::uint32_t> pieceMiB) {
  Leg leg{"SDK core + dodIz_PTP_IP over SSH", std::nullopt, ""};
  const fs::path target = root / "core";
  fs::create_directories(target);
  ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  if (!DZSDK::Init(0)) return leg.note = "the SDK core did not start", leg;
  const std::uint8_t mac[6] = {0x02, 0x00, 0x5E, 0x10, 0x00, 0x01};
  DZSDK::ICrCameraObjectInfo* info = nullptr;
  PullCallback callback;
  DZSDK::DzDeviceHandle handle = 0;
  [&] {
    if (DZSDK::CreateCameraObjectInfoEthernetConnection(&info, 7, 0x0100007F, mac, 1) != 0) {
      leg.note = "cannot register the camera";
      return;
    }
    info->SetDestinationPortNumber(0, sim.port("ssh"));
    char fingerprint[128] = {};
    std::uint32_t size = 0;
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
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (propertyValue(handle, 0x0726) != 1 && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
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
    for (std::uint32_t i = 0; i < folderCount; ++i) folderHandles.push_back(folders[i].GetHandle());
    DZSDK::ReleaseDateFolderList(handle, folders);
    for (const std::uint32_t folder : folderHandles) {
      std::uint32_t* handles = nullptr;
      std::uint32_t count = 0;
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
    if (folderBytes(target) != cardBytes) {
      leg.note = "pulled " + std::to_string(folderBytes(target)) + " bytes, not the card's " + std::to_string(cardBytes);
      leg.seconds.reset();
    }
  }();
  if (handle != 0) {
    DZSDK::Disconnect(handle);
    DZSDK::ReleaseDevice(handle);
  }
  if (info) info->Release();
  DZSDK::Release();
  fs::remove_all(target);
  return leg;
}

Leg pullWithGphoto2(const std::vector<std::string>& cardArgs, const fs::path& root, std::uint64_t cardBytes) {
  Leg leg{"gphoto2 over plain PTP/IP", std::nullopt, ""};
  if (std::system("command -v gphoto2 >/dev/null 2>&1") != 0) return leg.note = "skipped: gphoto2 is not installed", leg;
  if (!loopbackPortFree(kPlainPtpIpPort))
    return leg.note = "skipped: 127.0.0.1:15740 is taken, and gphoto2 needs it for its event connection", leg;
  std::vector<std::string> args = cardArgs;
  args.insert(args.end(), {"--state", (root / "plain-state").string(), "--no-ssh", "--plain-ptpip",
                           std::to_string(kPlainPtpIpPort)});
  SimulatorProcess sim(VUVA_CAMERA_SIM_PATH, args, "unused");
  if (!sim.ready()) return leg.note = "the plain PTP/IP camera did not start: " + sim.readyLine(), leg;
  const fs::path target = root / "gphoto2";
  fs::create_directories(target);
  // root is our own mkdtemp folder: no quoting surprises in the command.
  const std::string command = "cd '" + target.string() +
                              "' && gphoto2 --quiet --port ptpip:127.0.0.1:15740 --get-all-files >../gphoto2.log 2>&1";
  const auto start = Clock::now();
  const int status = std::system(command.c_str());
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (status != 0) {
    leg.note = "gphoto2 failed; see its output in " + (root / "gphoto2.log").string();
  } else if (folderBytes(target) != cardBytes) {
    leg.note = "gphoto2 fetched " + std::to_string(folderBytes(target)) + " bytes, not the card's " +
               std::to_string(cardBytes);
  } else {
    leg.seconds = seconds;
  }
  fs::remove_all(target);
  return leg;
}

Leg rawBytesOverSsh(const SimulatorProcess& sim, const std::string& password, std::uint64_t bytes) {
  Leg leg{"raw bytes through an SSH channel", std::nullopt, ""};
  ssh_session session = ssh_new();
  if (!session) return leg.note = "no SSH session", leg;
  const std::string host = "127.0.0.1";
  const unsigned port = sim.port("ssh");
  ssh_options_set(session, SSH_OPTIONS_HOST, host.c_str());
  ssh_options_set(session, SSH_OPTIONS_PORT, &port);
  ssh_options_set(session, SSH_OPTIONS_USER, kUser);
  const int noConfig = 0;
  ssh_options_set(session, SSH_OPTIONS_PROCESS_CONFIG, &noConfig);
  ssh_channel channel = nullptr;
  [&] {
    if (ssh_connect(session) != SSH_OK) return void(leg.note = "cannot connect");
    ssh_key key = nullptr;
    unsigned char* hash = nullptr;
    std::size_t hashLength = 0;
    bool trusted = false;
    if (ssh_get_server_publickey(session, &key) == SSH_OK &&
        ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &hashLength) == 0) {
      char* text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, hashLength);
      trusted = text && sim.fingerprint() == text;
      ssh_string_free_char(text);
      ssh_clean_pubkey_hash(&hash);
    }
    ssh_key_free(key);
    // The password goes only to the camera that announced this key.
    if (!trusted) return void(leg.note = "the camera's host key is not the one it announced");
    if (ssh_userauth_password(session, nullptr, password.c_str()) != SSH_AUTH_SUCCESS)
      return void(leg.note = "login refused");
    channel = ssh_channel_new(session);
    if (!channel || ssh_channel_open_forward(channel, host.c_str(), kRawStreamPort, host.c_str(), 0) != SSH_OK)
      return void(leg.note = "the raw stream channel was refused");
    std::uint8_t count[8];
    for (int i = 0; i < 8; ++i) count[i] = static_cast<std::uint8_t>(bytes >> (8 * i));
    const auto start = Clock::now();
    if (ssh_channel_write(channel, count, sizeof count) != static_cast<int>(sizeof count))
      return void(leg.note = "cannot ask for the bytes");
    std::vector<char> buffer(1 << 20);
    std::uint64_t received = 0;
    while (received < bytes) {
      const int n = ssh_channel_read(channel, buffer.data(), static_cast<std::uint32_t>(buffer.size()), 0);
      if (n <= 0) break;
      received += static_cast<std::uint64_t>(n);
    }
    if (received != bytes)
      return void(leg.note = "received " + std::to_string(received) + " of " + std::to_string(bytes) + " bytes");
    leg.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  }();
  if (channel) {
    ssh_channel_close(channel);
    ssh_channel_free(channel);
  }
  ssh_disconnect(session);
  ssh_free(session);
  return leg;
}

void print(const Leg& leg, std::uint64_t bytes) {
  if (leg.seconds) {
    std::printf("  %-36s %8.2f s  %8.1f MiB/s\n", leg.name.c_str(), *leg.seconds, bytes / kMiB / *leg.seconds);
  } else {
    std::printf("  %-36s %s\n", leg.name.c_str(), leg.note.c_str());
  }
}

void printRatio(const char* what, const Leg& ours, const Leg& other) {
  if (ours.seconds && other.seconds) {
    std::printf("  %-36s %8.2f  (throughput of our stack / theirs)\n", what, *other.seconds / *ours.seconds);
  } else {
    std::printf("  %-36s n/a\n", what);
  }
}

std::optional<std::uint64_t> parseSize(const std::string& text) {
  std::size_t used = 0;
  double value = 0;
  try {
    value = std::stod(text, &used);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  const std::string unit = text.substr(used);
  double scale = 1;
  if (unit == "K" || unit == "KB") scale = 1e3;
  else if (unit == "M" || unit == "MB") scale = 1e6;
  else if (unit == "G" || unit == "GB") scale = 1e9;
  else if (unit == "MiB") scale = kMiB;
  else if (unit == "GiB") scale = kMiB * 1024;
  else if (!unit.empty()) return std::nullopt;
  if (value <= 0 || value * scale < 1) return std::nullopt;
  return static_cast<std::uint64_t>(value * scale);
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t cardBytes = 2'000'000'000;
  std::optional<std::uint32_t> pieceMiB;  // none: the core's own piece size
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--size" || arg == "-s") && i + 1 < argc) {
      const auto size = parseSize(argv[++i]);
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
                           "  --piece-mib  the SDK core's pull piece size (its own default when not given)\n");
      return arg == "--help" || arg == "-h" ? 0 : 2;
    }
  }
  // Files of about 250 MB; the card is exactly cardBytes when it divides.
  const std::uint64_t files = std::max<std::uint64_t>(1, cardBytes / kFilePiece);
  const std::uint64_t fileSize = cardBytes / files;
  cardBytes = fileSize * files;
  const std::vector<std::string> cardArgs = {"--generate", std::to_string(files), "--files-per-day",
                                             std::to_string(files), "--file-size", std::to_string(fileSize)};

  char pattern[] = "/tmp/bench-link-XXXXXX";
  if (!::mkdtemp(pattern)) {
    std::perror("bench_link: mkdtemp");
    return 1;
  }
  const fs::path root = pattern;
  const std::string password = freshPassword();
  if (pieceMiB) std::printf("SDK core pull pieces: %u MiB\n", *pieceMiB);
  std::printf("card: %llu files of %llu bytes (%.1f MiB in all), simulated camera on 127.0.0.1\n",
              static_cast<unsigned long long>(files), static_cast<unsigned long long>(fileSize), cardBytes / kMiB);

  Leg core, gphoto2, raw;
  {
    std::vector<std::string> args = cardArgs;
    args.insert(args.end(), {"--state", (root / "state").string(), "--address", "127.0.0.1", "--user", kUser,
                             "--raw-stream-port", std::to_string(kRawStreamPort)});
    SimulatorProcess sim(VUVA_CAMERA_SIM_PATH, args, password);
    if (!sim.ready()) {
      std::fprintf(stderr, "bench_link: the simulated camera did not start: %s\n", sim.readyLine().c_str());
      fs::remove_all(root);
      return 1;
    }
    core = pullThroughTheCore(sim, password, root, cardBytes, pieceMiB);
    raw = rawBytesOverSsh(sim, password, cardBytes);
  }
  gphoto2 = pullWithGphoto2(cardArgs, root, cardBytes);

  print(core, cardBytes);
  print(gphoto2, cardBytes);
  print(raw, cardBytes);
  printRatio("ratio SDK core / gphoto2:", core, gphoto2);
  printRatio("ratio SDK core / raw SSH channel:", core, raw);
  fs::remove_all(root);
  return 0;
}
