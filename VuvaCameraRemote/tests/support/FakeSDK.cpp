/*
 * Implements the SDK function table that bridge tests run against. Each entry point records its
 * call as a text line in the shared FakeSDK and answers from fields the test sets beforehand:
 * result codes, folders, handles, properties and thumbnail bytes. Camera objects and enumerations
 * live on the heap and are freed through their Release methods, and liveObjects counts
 * caller-owned camera objects so reset can wait for an earlier test's connection to let go. reset
 * restores the script to its defaults and installs table() in DZSDKLibrary. The device callback
 * given to Connect is kept under a mutex and replaced by a silent one after release.
 */
#include "VuvaCameraRemote/tests/support/FakeSDK.hpp"

#include "VuvaCameraRemote/DZSDKLibrary.hpp"
#include "VuvaCameraRemote/VuvaSDKSupport.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <cstring>

namespace tavo::testing {
namespace {

using namespace DZSDK;

// Every entry point reads this one process-wide instance; only reset separates one test's script
// from the next.
FakeSDK& fake() { return FakeSDK::shared(); }

// Returns the scripted texts, with every size zero and every binary field null.
class FakeCameraObject final : public IDzCameraObjectInfo {
public:
    FakeCameraObject(FakeCameraTexts texts, bool ownedByCaller) : texts_(texts), ownedByCaller_(ownedByCaller) {}
    ~FakeCameraObject() override = default;

    // Objects held by an enumeration are freed by its destructor, so Release only records the call
    // for them; caller-owned objects delete themselves and then decrement the shared count, which
    // touches no member.
    void Release() override {
        fake().record("CameraRelease");
        if (!ownedByCaller_) return;
        delete this;
        fake().liveObjects.fetch_sub(1);
    }
    const char* GetName() const override { return texts_.name; }
    std::uint32_t GetNameSize() const override { return 0; }
    const char* GetModel() const override { return texts_.model; }
    std::uint32_t GetModelSize() const override { return 0; }
    std::int32_t GetUsbPid() const override { return 0; }
    const std::uint8_t* GetId() const override { return nullptr; }
    std::uint32_t GetIdSize() const override { return 0; }
    std::uint32_t GetIdType() const override { return 2; }
    std::uint32_t GetConnectionStatus() const override { return 1; }
    const char* GetConnectionTypeName() const override { return texts_.connectionType; }
    const char* GetAdaptorName() const override { return "net"; }
    const char* GetGuid() const override { return ""; }
    const char* GetPairingNecessity() const override { return texts_.pairingNecessity; }
    std::uint32_t GetAuthenticationState() const override { return 0; }
    std::uint32_t GetSSHsupport() const override { return texts_.ssh; }
    std::uint32_t GetIPAddress() const override { return 0; }
    const char* GetIPAddressChar() const override { return texts_.ipAddress; }
    std::uint32_t GetIPAddressCharSize() const override { return 0; }
    const std::uint8_t* GetMACAddress() const override { return nullptr; }
    std::uint32_t GetMACAddressSize() const override { return 0; }
    const char* GetMACAddressChar() const override { return texts_.macAddress; }
    std::uint32_t GetMACAddressCharSize() const override { return 0; }
    std::uint32_t GetMediaServerSupport() const override { return 0; }
    std::uint32_t GetWakeOnLanSupport() const override { return 0; }
    void SetDestinationPortNumbersArray(const std::uint16_t*, std::uint32_t) override {}
    void GetDestinationPortNumbersArray(std::uint16_t*, std::uint32_t* count) const override { *count = 0; }
    void SetDestinationPortNumber(std::uint32_t, std::uint16_t) override {}
    std::uint16_t GetDestinationPortNumber(std::uint32_t) const override { return 0; }
    void SetIPAddress(std::uint32_t) override {}

private:
    FakeCameraTexts texts_;
    bool ownedByCaller_;
};

class FakeEnumeration final : public IDzEnumCameraObjectInfo {
public:
    // A nullopt entry leaves a null slot, so GetCameraObjectInfo can return null for an index
    // inside the count.
    explicit FakeEnumeration(const std::vector<std::optional<FakeCameraTexts>>& cameras) {
        for (const auto& camera : cameras) {
            objects_.push_back(camera ? new FakeCameraObject(*camera, false) : nullptr);
        }
    }
    ~FakeEnumeration() override {
        for (auto* object : objects_) delete object;
    }
    std::uint32_t GetCount() const override { return static_cast<std::uint32_t>(objects_.size()); }
    // An index past the end gives null rather than an error.
    IDzCameraObjectInfo* GetCameraObjectInfo(std::uint32_t index) const override {
        return index < objects_.size() ? objects_[index] : nullptr;
    }
    // Deleting the enumeration deletes every object it holds, so pointers from GetCameraObjectInfo
    // must not be used after this.
    void Release() override {
        fake().record("EnumRelease");
        delete this;
    }

private:
    std::vector<FakeCameraObject*> objects_;
};

std::uint32_t fakeVersion() { return fake().version; }
bool fakeInit(std::uint32_t logType) {
    fake().record("Init(" + std::to_string(logType) + ")");
    return fake().initResult;
}
bool fakeRelease() {
    fake().record("Release");
    return true;
}
// The out pointer is cleared first, so an error result or enumFindsList false leaves the caller
// with null.
DzError fakeEnum(IDzEnumCameraObjectInfo** out, std::uint8_t wait) {
    fake().record("EnumCameraObjects(" + std::to_string(wait) + ")");
    *out = nullptr;
    if (fake().enumResult != 0) return fake().enumResult;
    // Objects made here are not counted in liveObjects, since the enumeration owns them.
    if (fake().enumFindsList) *out = new FakeEnumeration(fake().enumCameras);
    return 0;
}
// The arguments are stored for tests to inspect; six bytes are copied from mac.
DzError fakeCreate(IDzCameraObjectInfo** out, std::uint32_t model, std::uint32_t ipv4, const std::uint8_t* mac,
                   std::uint32_t ssh) {
    FakeSDK& f = fake();
    f.createdModel = model;
    f.createdIPv4 = ipv4;
    f.createdMAC.assign(mac, mac + 6);
    f.createdSSH = ssh;
    // Recorded after the values, so a test that sees the call sees them too.
    f.record("CreateCameraObjectInfoEthernetConnection");
    *out = f.createGivesObject ? new FakeCameraObject(FakeCameraTexts{}, true) : nullptr;
    // Only objects actually handed out are counted, and their Release subtracts them again.
    if (*out != nullptr) f.liveObjects.fetch_add(1);
    return f.createResult;
}
// Copies at most 512 bytes; fingerprintReportedLength can make the reported size differ from what
// was copied, for example claiming 600 bytes when 512 arrived.
DzError fakeFingerprint(IDzCameraObjectInfo*, char* buffer, std::uint32_t* size) {
    FakeSDK& f = fake();
    f.record("GetFingerprint");
    if (f.fingerprintResult != 0) return f.fingerprintResult;
    std::memcpy(buffer, f.fingerprint.data(), std::min<std::size_t>(f.fingerprint.size(), 512));
    *size = f.fingerprintReportedLength.value_or(static_cast<std::uint32_t>(f.fingerprint.size()));
    return 0;
}
DzError fakeConnect(IDzCameraObjectInfo*, IDeviceCallback* callback, DzDeviceHandle* handle, std::uint32_t mode,
                    std::uint32_t reconnecting, const char* user, const char* password, const char* fingerprint,
                    std::uint32_t fingerprintSize, const std::uint16_t*) {
    FakeSDK& f = fake();
    // Recorded last, so a test that sees the call also sees the new callback.
    // A core that refuses the connect keeps no callback object.
    f.setCallback(f.connectResult == 0 ? callback : nullptr);
    f.connectMode = mode;
    f.connectReconnect = reconnecting;
    // The texts are copied into strings, and the size argument is stored separately so a test can
    // compare it with the text's length.
    f.connectUser = user;
    f.connectPassword = password;
    f.connectFingerprint = fingerprint;
    f.connectFingerprintLength = fingerprintSize;
    f.record("Connect");
    // On failure the handle is left untouched.
    if (f.connectResult != 0) return f.connectResult;
    *handle = f.nextHandle;
    return 0;
}
DzError fakeDisconnect(DzDeviceHandle device) {
    fake().record("Disconnect(" + std::to_string(device) + ")");
    return 0;
}
// Later notifications go to the silent callback, and the flag records whether release ran on the
// SDK queue.
DzError fakeReleaseDevice(DzDeviceHandle device) {
    fake().setCallback(nullptr);
    fake().releaseDeviceRanOnQueue = SDKCallQueue::shared().isCurrent();
    fake().record("ReleaseDevice(" + std::to_string(device) + ")");
    return 0;
}
// The requested codes are kept for checks; with no scripted properties this succeeds without
// writing out or outCount.
DzError fakeGetProperties(DzDeviceHandle, std::uint32_t count, const std::uint32_t* codes, DzDeviceProperty** out,
                          std::int32_t* outCount) {
    FakeSDK& f = fake();
    f.requestedCodes.assign(codes, codes + count);
    f.record("GetSelectDeviceProperties");
    if (f.propertiesResult != 0) return f.propertiesResult;
    if (f.properties.empty()) return 0;
    // Allocated with new[] and freed with delete[] by fakeReleaseProperties, so each array must be
    // handed back there.
    auto* array = new DzDeviceProperty[f.properties.size()];
    for (std::size_t i = 0; i < f.properties.size(); ++i) {
        array[i].SetCode(f.properties[i].code);
        array[i].SetValueType(f.properties[i].valueType);
        array[i].SetCurrentValue(f.properties[i].value);
        // The text is set only when one is scripted.
        if (f.properties[i].text) array[i].SetCurrentStr(f.properties[i].text->data());
    }
    *out = array;
    *outCount = static_cast<std::int32_t>(f.properties.size());
    return 0;
}
DzError fakeReleaseProperties(DzDeviceHandle, DzDeviceProperty* properties) {
    fake().record("ReleaseDeviceProperties");
    delete[] properties;
    return 0;
}
// commandResults is consumed one per call, so {error, 0} fails the first command and passes the
// second; once it is empty every command succeeds.
DzError fakeSendCommand(DzDeviceHandle, std::uint32_t command, std::uint32_t parameter) {
    FakeSDK& f = fake();
    f.record("SendCommand(" + std::to_string(command) + "," + std::to_string(parameter) + ")");
    if (f.commandResults.empty()) return 0;
    const DzError result = f.commandResults.front();
    f.commandResults.erase(f.commandResults.begin());
    return result;
}
DzError fakeSetSetting(DzDeviceHandle, std::uint32_t key, std::uint32_t value) {
    fake().record("SetDeviceSetting(" + std::to_string(key) + "," + std::to_string(value) + ")");
    return fake().settingResult;
}
// Not recorded as a call; only the arrived-bytes key is answered, and any other key or a negative
// bytesArrived (the reset default is -1) gives error 0x8006.
DzError fakeGetSetting(DzDeviceHandle, std::uint32_t key, std::uint32_t* value) {
    const std::int64_t arrived = fake().bytesArrived.load();
    if (key != DZSDK::DzSettingKey_ContentsTransferArrived || arrived < 0) return 0x8006;
    *value = static_cast<std::uint32_t>(arrived);
    return 0;
}
DzError fakeSetSaveInfo(DzDeviceHandle, const char* folder, const char* prefix, std::int32_t start) {
    // folder and prefix are appended as C strings, so callers must pass non-null pointers.
    fake().record(std::string("SetSaveInfo(") + folder + "," + prefix + "," + std::to_string(start) + ")");
    return fake().saveInfoResult;
}
DzError fakeFolders(DzDeviceHandle, DzMtpFolderInfo** out, std::uint32_t* count) {
    FakeSDK& f = fake();
    f.record("GetDateFolderList");
    // A queued result takes precedence over folderResult, and a queued zero falls through to the
    // list; once the queue is drained, folderResult applies.
    if (!f.folderResults.empty()) {
        const DzError result = f.folderResults.front();
        f.folderResults.pop_front();
        if (result != 0) return result;
    } else if (f.folderResult != 0) {
        return f.folderResult;
    }
    *count = static_cast<std::uint32_t>(f.folders.size());
    if (f.folders.empty()) return 0;
    auto* list = new DzMtpFolderInfo[f.folders.size()];
    for (std::size_t i = 0; i < f.folders.size(); ++i) {
        list[i].SetHandle(f.folders[i].handle);
        list[i].SetFolderName(f.folders[i].name);
    }
    *out = list;
    return 0;
}
DzError fakeReleaseFolders(DzDeviceHandle, DzMtpFolderInfo* list) {
    fake().record("ReleaseDateFolderList");
    delete[] list;
    return 0;
}
DzError fakeHandles(DzDeviceHandle, std::uint32_t folder, std::uint32_t** out, std::uint32_t* count) {
    FakeSDK& f = fake();
    f.record("GetContentsHandleList(" + std::to_string(folder) + ")");
    if (f.handlesResult != 0) return f.handlesResult;
    *count = static_cast<std::uint32_t>(f.handles.size());
    if (f.handles.empty()) return 0;
    *out = new std::uint32_t[f.handles.size()];
    std::copy(f.handles.begin(), f.handles.end(), *out);
    return 0;
}
DzError fakeReleaseHandles(DzDeviceHandle, std::uint32_t* list) {
    fake().record("ReleaseContentsHandleList");
    delete[] list;
    return 0;
}
DzError fakeDetail(DzDeviceHandle, std::uint32_t handle, DzMtpContentsInfo* info) {
    FakeSDK& f = fake();
    f.record("GetContentsDetailInfo(" + std::to_string(handle) + ")");
    // A nonzero per-handle result wins, while a zero entry falls through to detailResult.
    if (auto it = f.detailResults.find(handle); it != f.detailResults.end() && it->second != 0) return it->second;
    if (f.detailResult != 0) return f.detailResult;
    info->SetContentHandle(handle);
    info->SetParentFolderHandle(3);
    // Every handle gets the same details apart from its own handle, including a size of
    // 123456789012 bytes, which does not fit in 32 bits.
    info->SetContentSize(123456789012ull);
    info->SetCreationDate("20240512T143005");
    info->SetWidth(6000);
    info->SetHeight(4000);
    info->SetFileName("DSC00042.ARW");
    return 0;
}
DzError fakeThumbnail(DzDeviceHandle, std::uint32_t handle, DzImageDataBlock* block, DzFileType* type) {
    FakeSDK& f = fake();
    f.record("GetContentsThumbnailImage(" + std::to_string(handle) + ")");
    if (f.thumbnailResult != 0) return f.thumbnailResult;
    // Blocks smaller than 0x28000 bytes succeed with nothing written.
    if (block->GetSize() < 0x28000) return 0;
    // The first four bytes hold the offset at which the image starts, and the reported size
    // includes it: a 100-byte thumbnail reports 104, and an empty one reports 0 unless
    // thumbnailReportedSize overrides it.
    const std::uint32_t offset = 4;
    std::memcpy(block->GetData(), &offset, sizeof(offset));
    std::memcpy(block->GetData() + offset, f.thumbnail.data(), f.thumbnail.size());
    const auto stored = static_cast<std::uint32_t>(f.thumbnail.empty() ? 0 : f.thumbnail.size() + offset);
    block->SetImageSize(f.thumbnailReportedSize.value_or(stored));
    *type = static_cast<DzFileType>(f.thumbnailFileType);
    return 0;
}
DzError fakePull(DzDeviceHandle, std::uint32_t handle, std::uint32_t size, const char* folder, const char* name) {
    FakeSDK& f = fake();
    f.pullFolder = folder;
    // A null name is kept as nullopt, so a test can tell it apart from an empty name.
    f.pullName = name ? std::optional<std::string>(name) : std::nullopt;
    f.record("PullContentsFile(" + std::to_string(handle) + "," + std::to_string(size) + ")");
    return f.pullResult;
}

}  // namespace

FakeSDK& FakeSDK::shared() {
    // The instance is never deleted, so it stays valid for the whole process, including late calls
    // from threads left over from an earlier test.
    static auto* instance = new FakeSDK;
    return *instance;
}

// Binds each SDK entry point the bridge uses to the fake above.
DZSDKFunctions FakeSDK::table() {
    DZSDKFunctions t;
    t.GetSDKVersion = fakeVersion;
    t.Init = fakeInit;
    t.Release = fakeRelease;
    t.EnumCameraObjects = fakeEnum;
    t.CreateCameraObjectInfoEthernetConnection = fakeCreate;
    t.GetFingerprint = fakeFingerprint;
    t.Connect = fakeConnect;
    t.Disconnect = fakeDisconnect;
    t.ReleaseDevice = fakeReleaseDevice;
    t.GetSelectDeviceProperties = fakeGetProperties;
    t.ReleaseDeviceProperties = fakeReleaseProperties;
    t.SendCommand = fakeSendCommand;
    t.SetDeviceSetting = fakeSetSetting;
    t.GetDeviceSetting = fakeGetSetting;
    t.SetSaveInfo = fakeSetSaveInfo;
    t.GetDateFolderList = fakeFolders;
    t.ReleaseDateFolderList = fakeReleaseFolders;
    t.GetContentsHandleList = fakeHandles;
    t.ReleaseContentsHandleList = fakeReleaseHandles;
    t.GetContentsDetailInfo = fakeDetail;
    t.GetContentsThumbnailImage = fakeThumbnail;
    t.PullContentsFile = fakePull;
    return t;
}

FakeSDK& FakeSDK::reset() {
    FakeSDK& f = shared();
    // A connection of the previous test can still be on its way out (its last
    // reference held by a listing or download thread, its release queued on
    // the SDK queue); the script must not change under it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Each round runs the SDK queue so queued releases can execute; the wait gives up after 10 s.
    while (f.liveObjects.load() > 0 && std::chrono::steady_clock::now() < deadline) {
        SDKCallQueue::shared().run([] {});
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // After the deadline the count is forced to zero with a message, so one leak is reported once
    // and does not stall every later test.
    if (f.liveObjects.load() > 0) {
        std::fprintf(stderr, "FakeSDK: %d camera object(s) of an earlier test were never released\n", f.liveObjects.load());
        f.liveObjects = 0;
    }
    {
        std::lock_guard lock(f.mutex_);
        f.calls_.clear();
    }
    // Where a field has a member initialiser, its default is copied from a fresh instance; the
    // remaining fields are set literally.
    FakeSDK fresh;
    f.version = fresh.version;
    f.initResult = fresh.initResult;
    f.enumResult = fresh.enumResult;
    f.enumFindsList = fresh.enumFindsList;
    f.enumCameras.clear();
    f.createResult = 0;
    f.createGivesObject = true;
    f.fingerprintResult = 0;
    f.fingerprint = fresh.fingerprint;
    f.fingerprintReportedLength.reset();
    f.connectResult = 0;
    f.nextHandle = fresh.nextHandle;
    f.setCallback(nullptr);
    f.releaseDeviceRanOnQueue = false;
    f.propertiesResult = 0;
    f.properties.clear();
    f.requestedCodes.clear();
    f.commandResults.clear();
    f.settingResult = 0;
    // -1 makes GetDeviceSetting fail until a test scripts a byte count.
    f.bytesArrived = -1;
    f.saveInfoResult = 0;
    f.folderResult = 0;
    f.folderResults.clear();
    f.folders.clear();
    f.handlesResult = 0;
    f.handles.clear();
    f.detailResult = 0;
    f.detailResults.clear();
    f.thumbnailResult = 0;
    f.thumbnail.clear();
    f.thumbnailReportedSize.reset();
    f.thumbnailFileType = 1;
    f.pullResult = 0;
    f.pullFolder.clear();
    f.pullName.reset();
    // The table is installed last, once the script is fully restored.
    DZSDKLibrary::setFunctions(table());
    return f;
}

namespace {
// Where calls go once the device is released.
class SilentCallback final : public IDeviceCallback {
public:
    void OnConnected(DeviceConnectionVersioin) override {}
    void OnDisconnected(std::uint32_t) override {}
    void OnPropertyChanged() override {}
    void OnPropertyChangedCodes(std::uint32_t, std::uint32_t*) override {}
    void OnNotifyContentsTransfer(std::uint32_t, std::uint32_t, char*) override {}
    void OnWarning(std::uint32_t) override {}
    void OnWarningExt(std::uint32_t, std::int32_t, std::int32_t, std::int32_t) override {}
    void OnError(std::uint32_t) override {}
};
}  // namespace

// Returns the stored callback, or the silent one when there is none, so tests can fire
// notifications after release without checking for null.
DZSDK::IDeviceCallback* FakeSDK::CallbackAccess::operator->() const {
    static SilentCallback silent;
    return callback_ != nullptr ? callback_ : &silent;
}

bool FakeSDK::hasCallback() const {
    std::lock_guard lock(callbackMutex_);
    return callback_ != nullptr;
}

void FakeSDK::setCallback(DZSDK::IDeviceCallback* callback) {
    std::lock_guard lock(callbackMutex_);
    callback_ = callback;
}

std::vector<std::string> FakeSDK::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::size_t FakeSDK::callCount() const {
    std::lock_guard lock(mutex_);
    return calls_.size();
}

// record and calls share mutex_, so calls made from the queue and from test threads go into one
// ordered list, and readers get a copy.
void FakeSDK::record(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
}

// Matches the whole call text exactly, against a copy of the list.
bool FakeSDK::called(const std::string& call) const {
    const auto all = calls();
    return std::find(all.begin(), all.end(), call) != all.end();
}

}  // namespace tavo::testing
