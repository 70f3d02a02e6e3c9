#include "camera-sdk/core/tests/ScriptedCamera.hpp"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "camera-sdk/include/DZSDK/NetworkIdentifierRecord.hpp"

namespace dzsdk_test {

using namespace DZSDK;

namespace {

// The free connect functions have no camera argument, so they find the camera here; the
// constructor stores itself and the destructor clears it, and a later instance replaces an earlier
// one.
std::atomic<ScriptedCamera*> g_camera{nullptr};

// Copies each byte into one UTF-16 unit, so only 7-bit text keeps its meaning.
std::u16string widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Copies at most `size` bytes and reports the count copied, so a short buffer gets silently
// truncated data: 10 encoded bytes with size 6 give length 6.
DzError fill(const std::vector<std::uint8_t>& bytes, std::uint32_t size, void* buffer, std::int32_t* length) {
  const std::size_t n = std::min<std::size_t>(size, bytes.size());
  if (n) std::memcpy(buffer, bytes.data(), n);
  *length = static_cast<std::int32_t>(n);
  return 0;
}

// One live session against the shared camera; most calls either return canned data or record what
// was asked and answer from the camera's script fields.
class ScriptedConnection final : public IDeviceConnection {
 public:
  ScriptedConnection(ScriptedCamera& camera, std::uint32_t version) : camera_(camera), version_(version) {
    ++camera_.liveConnections;
  }
  // Clearing the sink under sinkMutex means a fire() after release reaches no handler.
  ~ScriptedConnection() override {
    std::lock_guard lock(camera_.sinkMutex);
    camera_.sink = nullptr;
    camera_.sinkContext = nullptr;
    --camera_.liveConnections;
  }

  void Terminate() override {}
  bool GetForwardingPortNumbersArray(std::uint16_t* ports, std::uint32_t* count) override {
    std::lock_guard lock(camera_.mutex);
    // Fails unless the caller offers room for four ports and a test has set forwardedPort2; count
    // is only rewritten on success.
    if (camera_.forwardedPort2 == 0 || *count < 4) return false;
    ports[0] = 22;
    ports[1] = 50999;
    ports[2] = camera_.forwardedPort2;
    ports[3] = 8080;
    *count = 4;
    return true;
  }
  DzError RefProxyVersion(std::uint32_t& version) override {
    version = version_;
    return 0;
  }
  std::int32_t RefVenderCodeVersion() override { return 300; }
  DzError RefDeviceInfo(std::uint8_t** data, std::int32_t* size) override {
    ptpip::DeviceInfo info;
    info.operationsSupported = {0x1001, 0x9207, 0x9205, 0x9212, 0x9214};
    info.manufacturer = u"Vuva";
    info.model = u"VCE-7M4";
    // The encoding is kept in a member so the returned pointer stays valid until the next call or
    // until the connection is destroyed.
    deviceInfo_ = ptpip::encodeDeviceInfo(info);
    *data = deviceInfo_.data();
    *size = static_cast<std::int32_t>(deviceInfo_.size());
    return 0;
  }
  DzError RefExtDeviceInfo(std::uint8_t** data, std::int32_t* size) override {
    ptpip::ExtDeviceInfo ext;
    ext.version = 300;
    ext.propertyCodes = {0xD218, 0xD20E};
    {
      std::lock_guard lock(camera_.mutex);
      // Control codes come from the camera so tests can vary what the device claims to support.
      ext.controlCodes = camera_.controlCodes;
    }
    extInfo_ = ptpip::encodeExtDeviceInfo(ext);
    *data = extInfo_.data();
    *size = static_cast<std::int32_t>(extInfo_.size());
    return 0;
  }
  DzError GetAllProperties(std::uint32_t*, std::uint32_t, std::uint32_t size, void* buffer) override {
    std::vector<std::uint8_t> dataset;
    {
      std::lock_guard lock(camera_.mutex);
      // A nonzero error with failingPropertyReads of 2 fails two reads and then succeeds; a
      // negative count is never decremented, so every read fails.
      if (camera_.propertyError && camera_.failingPropertyReads != 0) {
        if (camera_.failingPropertyReads > 0) --camera_.failingPropertyReads;
        return camera_.propertyError;
      }
    }
    // Called after the lock is released because propertyDataset takes the same non-recursive mutex
    // itself.
    dataset = camera_.propertyDataset();
    std::memcpy(buffer, dataset.data(), std::min<std::size_t>(size, dataset.size()));
    return 0;
  }
  DzError SetProperty(std::uint32_t*, std::uint32_t, DzDataType, std::uint64_t) override { return 0; }
  DzError SetPropertySTR(std::uint32_t*, std::uint32_t, std::uint32_t, std::uint8_t*) override { return 0; }
  DzError SendCommand(std::uint32_t* params, std::uint32_t, DzDataType, std::uint64_t value) override {
    std::lock_guard lock(camera_.mutex);
    const auto code = static_cast<std::uint16_t>(params[0]);
    camera_.sentCommands.emplace_back(code, value);
    const auto found = camera_.commandResults.find(code);
    // Unscripted command codes succeed with 0; every command is logged first, even one that fails.
    return found == camera_.commandResults.end() ? 0 : found->second;
  }
  DzError SendCommandSTR(std::uint32_t*, std::uint32_t, std::uint32_t, std::uint8_t*) override { return 0; }
  void SetEventHandler(void* context, DzEventHandler handler) override {
    std::lock_guard lock(camera_.sinkMutex);
    camera_.sinkContext = context;
    camera_.sink = handler;
  }
  void SetCancelReceiveRetry() override {}
  DzError SetRemoteSDKInfo(void*) override { return 0; }
  DzError SetContentsTransferMode(std::uint32_t mode) override {
    bool fireStore = false;
    {
      std::lock_guard lock(camera_.mutex);
      camera_.modeSwitches.push_back(mode);
      // Only mode 1 can trigger the scripted event, and only when storeAddedOnModeSwitch is set.
      fireStore = mode == 1 && camera_.storeAddedOnModeSwitch;
    }
    // Fired after `mutex` is released, so a handler may call back into methods that take it.
    if (fireStore) camera_.fire(0x4004, 0x00010001);
    return 0;
  }
  DzError GetObjectHandles(std::uint32_t, std::uint32_t, std::uint32_t parent, std::uint32_t size, void* buffer,
                           std::int32_t* length) override {
    std::vector<std::uint32_t> handles;
    {
      std::lock_guard lock(camera_.mutex);
      // operator[] yields an empty list for an unknown folder, so the reply encodes zero handles.
      handles = camera_.folderContents[parent];
    }
    return fill(ptpip::encodeU32Array(handles), size, buffer, length);
  }
  DzError GetObjectPropValue(std::uint32_t handle, std::uint32_t property, std::uint32_t size, void* buffer,
                             std::int32_t* length) override {
    ScriptedContent content;
    {
      std::lock_guard lock(camera_.mutex);
      const auto found = camera_.contents.find(handle);
      // An unknown handle fails before any property is looked at.
      if (found == camera_.contents.end()) return DzErrorCode::Adaptor_GetInfo;
      content = found->second;
    }
    switch (property) {
      case 0xDC07: return fill(ptpip::encodePropValue(0xFFFF, 0, widen(content.name)), size, buffer, length);
      case 0xDC04: return fill(ptpip::encodePropValue(8, content.size), size, buffer, length);
      // The timestamp is fixed for every content, so tests see the same value for each object.
      case 0xDC08: return fill(ptpip::encodePropValue(0xFFFF, 0, u"20240503T101112"), size, buffer, length);
      case 0xDC87: return fill(ptpip::encodePropValue(6, 6000), size, buffer, length);
      case 0xDC88: return fill(ptpip::encodePropValue(6, 4000), size, buffer, length);
      default: return DzErrorCode::Adaptor_GetInfo;
    }
  }
  DzError GetObjectPropList(std::uint32_t*, std::uint32_t, std::uint32_t size, void* buffer,
                            std::int32_t* length) override {
    std::vector<ptpip::ObjectPropElement> elements;
    {
      std::lock_guard lock(camera_.mutex);
      ++camera_.folderListings;
      // Every known folder is listed on each call whatever the request parameters; folderListings
      // lets tests count calls.
      for (const auto& [handle, name] : camera_.folders) elements.push_back({handle, 0xDC07, 0xFFFF, 0, name});
    }
    return fill(ptpip::encodeObjectPropList(elements), size, buffer, length);
  }
  DzError GetContentsBody(std::uint32_t handle, std::uint64_t offset, std::uint32_t length, void* buffer,
                          std::uint32_t* received) override {
    std::function<void(std::uint64_t)> hook;
    {
      std::lock_guard lock(camera_.mutex);
      // The hook is copied out and run without the lock so it may change camera fields, for
      // example to inject an error for this very read.
      hook = camera_.onBodyRead;
    }
    if (hook) hook(offset);
    ScriptedContent content;
    std::function<DzError(std::uint64_t, std::uint32_t, std::uint8_t*, std::uint32_t*)> deliver;
    {
      std::lock_guard lock(camera_.mutex);
      // The read is counted and its offset logged before any failure check, so failed reads still
      // show up in bodyReads and bodyOffsets.
      ++camera_.bodyReads;
      camera_.bodyOffsets.push_back(offset);
      // bodyError takes precedence over failBodyAtOffset.
      if (camera_.bodyError) return camera_.bodyError;
      if (offset >= camera_.failBodyAtOffset) return DzErrorCode::Adaptor_GetInfo;
      content = camera_.contents[handle];
      deliver = camera_.deliverBody;
    }
    // Clamps to the bytes left: size 100, offset 90, length 32 gives 10; offset 120 gives 0
    // because the offset is capped at the size first.
    const std::uint64_t n = std::min<std::uint64_t>(length, content.size - std::min(offset, content.size));
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    // A custom deliverer takes over completely, including writing `received`.
    if (deliver) return deliver(offset, static_cast<std::uint32_t>(n), bytes, received);
    if (content.fill) {
      content.fill(offset, static_cast<std::uint32_t>(n), bytes);
    } else if (n) {
      std::memset(bytes, 0, n);
    }
    // Published as a plug-in must: the count after the bytes it counts.
    std::atomic_ref<std::uint32_t>(*received).store(static_cast<std::uint32_t>(n), std::memory_order_release);
    return 0;
  }
  DzError GetThumbnailOrScreennail(std::uint32_t, std::uint16_t, ImageDataBlock* block) override {
    std::lock_guard lock(camera_.mutex);
    const auto n = static_cast<std::uint32_t>(camera_.thumbnail.size());
    // The block holds a 4-byte length followed by the bytes, so it must fit n plus 4.
    if (block->size < n + 4) return DzErrorCode::Adaptor_GetInfo;
    std::memcpy(block->data, &n, 4);
    if (n) std::memcpy(block->data + 4, camera_.thumbnail.data(), n);
    // A nonzero reportedThumbnailSize overrides the true size so tests can report a size that
    // differs from the data.
    block->imageSize = camera_.reportedThumbnailSize ? camera_.reportedThumbnailSize : n + 4;
    return 0;
  }
  DzError GetCoreSettings(LjCoreSettings*, std::uint32_t) override { return 0; }

 private:
  ScriptedCamera& camera_;
  std::uint32_t version_;
  std::vector<std::uint8_t> deviceInfo_;
  std::vector<std::uint8_t> extInfo_;
};

// Takes outcomes from connectScript in order and falls back to defaultOutcome once it is empty;
// returns null when no camera is registered.
IDeviceConnection* scriptedConnect(CameraObjectInfo*, LjCoreInfo*, ConnectionInfo** info, std::uint32_t,
                                   const char*, const char*, const char*, std::uint32_t, std::uint16_t portOffset) {
  ScriptedCamera* camera = g_camera.load();
  if (!camera) return nullptr;
  ConnectOutcome outcome;
  {
    std::lock_guard lock(camera->mutex);
    ++camera->connectCalls;
    camera->portOffsets.push_back(portOffset);
    if (info && *info) {
      // hostNameLength is taken as a count of UTF-16 units, not bytes.
      camera->hostNames.emplace_back(reinterpret_cast<const char16_t*>((*info)->hostName), (*info)->hostNameLength);
    }
    if (camera->connectScript.empty()) {
      outcome = camera->defaultOutcome;
    } else {
      outcome = camera->connectScript.front();
      camera->connectScript.pop_front();
    }
  }
  // The result fields are written back even when the outcome does not connect, so callers can read
  // the reject reason.
  if (info && *info) {
    (*info)->accepted = outcome.accepted;
    (*info)->rejectReason = outcome.rejectReason;
    (*info)->error = outcome.error;
    std::strcpy((*info)->cameraGuid, "0a0b0c0d-0e0f-0017-0000-000000000000");
  }
  if (!outcome.connects) return nullptr;
  return new ScriptedConnection(*camera, outcome.proxyVersion);
}

// Deletes a connection made by scriptedConnect and nulls the caller's pointer; null input returns
// false.
bool scriptedRelease(IDeviceConnection** connection) {
  if (!connection || !*connection) return false;
  delete *connection;
  *connection = nullptr;
  return true;
}

bool scriptedCancel(bool, LjCoreInfo*) { return true; }

}  // namespace

// Seeds the two properties advertised in the ext device info and registers this instance for
// scriptedConnect.
ScriptedCamera::ScriptedCamera() {
  properties = {
      {0xD218, 3, 0, 1, 0, 75, {}, {}, ptpip::PropertyRecord::Range{0, 100, 1}},
      {0xD20E, 2, 0, 1, 0, 2, {}, {}, ptpip::PropertyRecord::Range{0, 255, 1}},
  };
  g_camera.store(this);
}

ScriptedCamera::~ScriptedCamera() { g_camera.store(nullptr); }

LjSDKAdaptorManager::ConnectFunctions ScriptedCamera::Functions() {
  LjSDKAdaptorManager::ConnectFunctions functions;
  functions.connect = &scriptedConnect;
  functions.release = &scriptedRelease;
  functions.cancel = &scriptedCancel;
  return functions;
}

// Builds a device descriptor with a fixed MAC identifier and this camera's function table; the
// remaining arguments pass through unchanged.
LjSDKDeviceSetup ScriptedCamera::Setup(std::uint32_t mode, const char* connectionType, const char* pairing,
                                       std::uint32_t ssh) {
  static const std::uint8_t kMac[6] = {0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};
  LjSDKDeviceSetup setup;
  NetworkIdentifierRecord id{};
  std::memcpy(id.mac, kMac, 6);
  auto descriptor = std::make_shared<DzCameraObjectInfo>("VCE-7M4", "VCE-7M4", 0, 2, sizeof id,
                                                         reinterpret_cast<const std::uint8_t*>(&id), connectionType,
                                                         "dodIz_PTP_IP", pairing, ssh);
  setup.descriptor = descriptor;
  setup.functions = Functions();
  setup.mode = mode;
  return setup;
}

std::vector<std::uint8_t> ScriptedCamera::propertyDataset() {
  std::lock_guard lock(mutex);
  return ptpip::encodePropertyDataset(properties);
}

// Adding the same handle twice lists it twice in the folder and keeps only the newer content.
void ScriptedCamera::addContent(std::uint32_t folder, ScriptedContent content) {
  std::lock_guard lock(mutex);
  folderContents[folder].push_back(content.handle);
  contents[content.handle] = std::move(content);
}

// The handler runs while sinkMutex is held, so it must not call SetEventHandler, fire or
// hasEventSink on this camera.
void ScriptedCamera::fire(std::uint16_t code, std::uint32_t p1, std::uint32_t p2, std::uint32_t p3) {
  std::lock_guard lock(sinkMutex);
  if (sink) sink(sinkContext, code, p1, p2, p3);
}

bool ScriptedCamera::hasEventSink() {
  std::lock_guard lock(sinkMutex);
  return sink != nullptr;
}

// Virtual time moves by the full amount at once; a signal already set returns true without
// advancing time, and the result after the advance reports whether cancellation was requested
// during the pause.
bool ManualClock::Sleep(std::uint64_t milliseconds, LjCancelSignal* cancel) {
  if (cancel && cancel->IsSet()) return true;
  now_.fetch_add(milliseconds);
  // Yield real time so that other threads make progress.
  std::this_thread::sleep_for(std::chrono::microseconds(200));
  return cancel && cancel->IsSet();
}

void RecordingCallback::add(std::string kind, std::uint32_t code, std::uint32_t handle, std::string text,
                            std::vector<std::uint32_t> codes) {
  Entry entry;
  entry.kind = std::move(kind);
  entry.code = code;
  entry.handle = handle;
  entry.text = std::move(text);
  entry.codes = std::move(codes);
  {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
  }
  // Notified after unlocking so woken waiters do not block straight away on mutex_.
  changed_.notify_all();
}

// The predicate is checked under the lock before each wait, so entries added earlier count;
// returns false if none match within the timeout.
bool RecordingCallback::waitFor(const std::function<bool(const Entry&)>& match, int seconds) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::seconds(seconds),
                           [&] { return std::any_of(entries_.begin(), entries_.end(), match); });
}

bool RecordingCallback::waitFor(const std::string& kind, std::uint32_t code, int seconds) {
  return waitFor([&](const Entry& e) { return e.kind == kind && e.code == code; }, seconds);
}

std::vector<RecordingCallback::Entry> RecordingCallback::entries() {
  std::lock_guard lock(mutex_);
  return entries_;
}

std::vector<RecordingCallback::Entry> RecordingCallback::entriesOf(const std::string& kind) {
  std::vector<Entry> found;
  // Iterates a copied snapshot, so the lock is not held while matching and later additions are not
  // seen.
  for (auto& entry : entries()) {
    if (entry.kind == kind) found.push_back(entry);
  }
  return found;
}

bool RecordingCallback::has(const std::string& kind, std::uint32_t code) {
  for (auto& entry : entries()) {
    if (entry.kind == kind && entry.code == code) return true;
  }
  return false;
}

}  // namespace dzsdk_test
