#include "plugins/ptp-ip/PtpIpDeviceConnection.hpp"

#include "plugins/ptp-ip/wire/ByteWriter.hpp"
#include "plugins/ptp-ip/wire/PtpCodes.hpp"
#include "plugins/ptp-ip/wire/PtpDatasets.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace ptpip::plugin {

namespace E = DZSDK::DzErrorCode;
using namespace std::chrono_literals;

namespace {

// Waits for one answer. The I/O thread drops a link that stalls long before
// these run out; they only bound a wait on a link that keeps trickling.
constexpr auto kShortWait = 60s;
// Each step of a connect after the link stands.
constexpr auto kSetupWait = 20s;
constexpr auto kBodyWait = 30min;
// Largest dataset read into our own memory (device information, thumbnails).
constexpr std::size_t kMaxDatasetBytes = 4 * 1024 * 1024;
// Between two property polls while importing; the core's default is 100 ms.
constexpr std::uint64_t kContentsTransferPropertyInterval = 500;

// Bytes of a value of the given SDK data type (enumeration and range bits
// ignored); 0 for text and unknown types.
unsigned widthOf(DZSDK::DzDataType type) {
    switch (static_cast<std::uint32_t>(type) & 0x100Fu) {
    case 0x0001: case 0x1001: return 1;
    case 0x0002: case 0x1002: return 2;
    case 0x0003: case 0x1003: return 4;
    case 0x0004: case 0x1004: return 8;
    default: return 0;
    }
}

std::vector<std::uint8_t> encodeValue(DZSDK::DzDataType type, std::uint64_t value) {
    const unsigned width = widthOf(type);
    std::vector<std::uint8_t> out;
    for (unsigned i = 0; i < width; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return out;
}

std::vector<std::uint8_t> encodeText(const std::uint8_t* value, std::uint32_t length) {
    ByteWriter writer;
    std::string text;
    if (value != nullptr)
        text.assign(reinterpret_cast<const char*>(value), strnlen(reinterpret_cast<const char*>(value), length));
    writer.ptpStringLatin1(text);
    return std::move(writer).take();
}

} // namespace

PtpIpDeviceConnection::PtpIpDeviceConnection(LinkSettings settings, std::uint32_t mode)
    : mode_(mode), readAheadPieceTime_(settings.readAheadPieceTime),
      link_(std::make_unique<PtpIpLink>(std::move(settings), events_)) {}

PtpIpDeviceConnection::~PtpIpDeviceConnection() { Terminate(); }

std::vector<std::uint32_t> PtpIpDeviceConnection::paramsOf(const std::uint32_t* params, std::uint32_t count) {
    std::vector<std::uint32_t> out;
    if (params != nullptr)
        out.assign(params, params + std::min<std::uint32_t>(count, kMaxOperationParams));
    return out;
}

class PtpIpDeviceConnection::CallInFlight {
public:
    explicit CallInFlight(PtpIpDeviceConnection& connection) : connection_(connection) {
        std::lock_guard lock(connection_.callsMutex_);
        admitted_ = !connection_.terminating_;
        if (admitted_)
            ++connection_.calls_;
    }
    ~CallInFlight() {
        if (!admitted_)
            return;
        std::lock_guard lock(connection_.callsMutex_);
        if (--connection_.calls_ == 0)
            connection_.callsDone_.notify_all();
    }
    CallInFlight(const CallInFlight&) = delete;
    CallInFlight& operator=(const CallInFlight&) = delete;
    bool admitted() const { return admitted_; }

private:
    PtpIpDeviceConnection& connection_;
    bool admitted_ = false;
};

DzError PtpIpDeviceConnection::run(std::uint16_t code, std::vector<std::uint32_t> params, DataSink* sink,
                                   DzError busyCode, DzError refusedCode, std::chrono::milliseconds maxWait,
                                   std::optional<std::vector<std::uint8_t>> dataOut) {
    TransactionRequest request;
    request.code = code;
    request.params = std::move(params);
    request.sink = sink;
    request.dataOut = std::move(dataOut);
    return run(std::move(request), busyCode, refusedCode, maxWait);
}

DzError PtpIpDeviceConnection::run(TransactionRequest request, DzError busyCode, DzError refusedCode,
                                   std::chrono::milliseconds maxWait) {
    const CallInFlight call(*this);
    if (!call.admitted())
        return E::Connect_Disconnected;
    const TransactionResult result = link_->transact(request, maxWait);
    if (result.transportError != E::None)
        return result.transportError;
    if (result.responseCode == rc::DeviceBusy)
        return busyCode;
    if (result.responseCode != rc::OK)
        return refusedCode;
    if (request.sink != nullptr && request.sink->overflowed())
        return E::Adaptor_GetInfo;
    return E::None;
}

DzError PtpIpDeviceConnection::open() {
    DzError result = openSession();
    // A connect given up on by the core ends as cancelled, whichever step
    // noticed it.
    if (result != E::None && link_->cancelled())
        return E::Connect_Cancel;
    return result;
}

DzError PtpIpDeviceConnection::openSession() {
    DzError result = link_->open();
    if (result != E::None)
        return result;
    TransactionRequest openSession;
    openSession.code = op::OpenSession;
    openSession.params = {1};
    const TransactionResult opened = link_->transact(openSession, kSetupWait);
    if (opened.transportError != E::None)
        return opened.transportError;
    if (opened.responseCode == rc::SessionAlreadyOpen)
        return E::Connect_SessionAlreadyOpened;
    if (opened.responseCode == rc::DeviceBusy)
        return E::Connect_FailBusy;
    if (opened.responseCode != rc::OK)
        return E::Connect_ConnectIP;
    VectorSink info(kMaxDatasetBytes);
    result = run(op::GetDeviceInfo, {}, &info, E::Connect_FailBusy, E::Connect_ConnectIP, kSetupWait);
    if (result != E::None)
        return result;
    deviceInfo_ = info.take();
    const auto decoded = decodeDeviceInfo(deviceInfo_);
    if (decoded) {
        operations_ = decoded->operationsSupported;
        if (decoded->vendorExtensionVersion != 0)
            vendorCodeVersion_ = decoded->vendorExtensionVersion;
    }
    contentsTransfer_ = IsSupportOpeCode(op::SetContentsTransferMode) && IsSupportOpeCode(op::GetPartialObject64);
    // A camera that says what it can do and cannot switch to contents
    // transfer is refused here rather than after the first card request.
    if (decoded && mode_ == DZSDK::DzSdkControlMode_ContentsTransfer && !contentsTransfer_)
        return E::Connect_ContentsTransfer_NotSupported;
    // The extended information is optional: a camera without it still
    // serves contents transfer.
    VectorSink ext(kMaxDatasetBytes);
    if (run(op::GetExtDeviceInfo, {}, &ext, E::Adaptor_GetInfo, E::Adaptor_GetInfo, kSetupWait) == E::None)
        extDeviceInfo_ = ext.take();
    return E::None;
}

void PtpIpDeviceConnection::cancel() { link_->cancel(); }

std::string PtpIpDeviceConnection::presentedFingerprint() const { return link_->presentedFingerprint(); }

void PtpIpDeviceConnection::Terminate() {
    std::call_once(terminated_, [this] {
        {
            std::lock_guard lock(callsMutex_);
            terminating_ = true;
        }
        link_->cancel();
        {
            std::unique_lock lock(callsMutex_);
            callsDone_.wait(lock, [&] { return calls_ == 0; });
        }
        link_->close();
        events_.stop();
    });
}

bool PtpIpDeviceConnection::GetForwardingPortNumbersArray(std::uint16_t* /*ports*/, std::uint32_t* count) {
    // The camera's ports are reached through channels of the SSH session
    // itself; nothing listens on this computer.
    if (count != nullptr)
        *count = 0;
    return false;
}

DzError PtpIpDeviceConnection::RefProxyVersion(std::uint32_t& version) {
    version = 300;
    return E::None;
}

std::int32_t PtpIpDeviceConnection::RefVenderCodeVersion() { return vendorCodeVersion_; }

DzError PtpIpDeviceConnection::RefDeviceInfo(std::uint8_t** data, std::int32_t* size) {
    if (data == nullptr || size == nullptr)
        return E::Generic_InvalidParameter;
    *data = deviceInfo_.empty() ? nullptr : deviceInfo_.data();
    *size = static_cast<std::int32_t>(deviceInfo_.size());
    return deviceInfo_.empty() ? E::Adaptor_GetInfo : E::None;
}

DzError PtpIpDeviceConnection::RefExtDeviceInfo(std::uint8_t** data, std::int32_t* size) {
    if (data == nullptr || size == nullptr)
        return E::Generic_InvalidParameter;
    *data = extDeviceInfo_.empty() ? nullptr : extDeviceInfo_.data();
    *size = static_cast<std::int32_t>(extDeviceInfo_.size());
    return E::None;
}

bool PtpIpDeviceConnection::IsSupportOpeCode(std::uint16_t operation) {
    return std::find(operations_.begin(), operations_.end(), operation) != operations_.end();
}

DzError PtpIpDeviceConnection::GetAllProperties(std::uint32_t* params, std::uint32_t count, std::uint32_t size,
                                                void* buffer) {
    if (buffer == nullptr || params == nullptr || count == 0)
        return E::Generic_InvalidParameter;
    BufferSink sink(buffer, size);
    // A refused or busy read counts as a failed transaction, which the core
    // tolerates for a while before it gives the link up.
    return run(op::GetAllDevicePropData, paramsOf(params, count), &sink, E::Adaptor_GetInfo, E::Adaptor_GetInfo,
               kShortWait);
}

DzError PtpIpDeviceConnection::SetProperty(std::uint32_t* params, std::uint32_t count, DZSDK::DzDataType type,
                                           std::uint64_t value) {
    if (params == nullptr || count == 0 || widthOf(type) == 0)
        return E::Generic_InvalidParameter;
    return run(op::SetDeviceProperty, paramsOf(params, count), nullptr, E::Adaptor_DeviceBusy,
               E::Adaptor_SendCommand, kShortWait, encodeValue(type, value));
}

DzError PtpIpDeviceConnection::SetPropertySTR(std::uint32_t* params, std::uint32_t count, std::uint32_t length,
                                              std::uint8_t* value) {
    if (params == nullptr || count == 0)
        return E::Generic_InvalidParameter;
    return run(op::SetDeviceProperty, paramsOf(params, count), nullptr, E::Adaptor_DeviceBusy,
               E::Adaptor_SendCommand, kShortWait, encodeText(value, length));
}

DzError PtpIpDeviceConnection::SendCommand(std::uint32_t* params, std::uint32_t count, DZSDK::DzDataType type,
                                           std::uint64_t value) {
    if (params == nullptr || count == 0 || widthOf(type) == 0)
        return E::Generic_InvalidParameter;
    return run(op::ControlDevice, paramsOf(params, count), nullptr, E::Adaptor_DeviceBusy, E::Adaptor_SendCommand,
               kShortWait, encodeValue(type, value));
}

DzError PtpIpDeviceConnection::SendCommandSTR(std::uint32_t* params, std::uint32_t count, std::uint32_t length,
                                              std::uint8_t* value) {
    if (params == nullptr || count == 0)
        return E::Generic_InvalidParameter;
    return run(op::ControlDevice, paramsOf(params, count), nullptr, E::Adaptor_DeviceBusy, E::Adaptor_SendCommand,
               kShortWait, encodeText(value, length));
}

void PtpIpDeviceConnection::SetEventHandler(void* context, DZSDK::DzEventHandler handler) {
    events_.setHandler(context, handler);
}

void PtpIpDeviceConnection::SetCancelReceiveRetry() { link_->cancel(); }

DzError PtpIpDeviceConnection::SetRemoteSDKInfo(void* block) {
    constexpr std::size_t kRemoteSdkInfoSize = 38;
    if (block == nullptr)
        return E::Generic_InvalidParameter;
    const auto* bytes = static_cast<const std::uint8_t*>(block);
    return run(op::SetRemoteSdkInfo, {}, nullptr, E::Adaptor_DeviceBusy, E::Adaptor_SendCommand, kShortWait,
               std::vector<std::uint8_t>(bytes, bytes + kRemoteSdkInfoSize));
}

DzError PtpIpDeviceConnection::SetContentsTransferMode(std::uint32_t mode) {
    return run(op::SetContentsTransferMode, {mode}, nullptr, E::Adaptor_DeviceBusy, E::Adaptor_SendCommand,
               kShortWait);
}

DzError PtpIpDeviceConnection::readInto(std::uint16_t code, std::vector<std::uint32_t> params, std::uint32_t size,
                                        void* buffer, std::int32_t* length, DzError busyCode) {
    if (length != nullptr)
        *length = 0;
    if (buffer == nullptr || length == nullptr)
        return E::Generic_InvalidParameter;
    BufferSink sink(buffer, size);
    const DzError result = run(code, std::move(params), &sink, busyCode, E::Adaptor_GetInfo, kShortWait);
    if (result == E::None)
        *length = static_cast<std::int32_t>(sink.received());
    return result;
}

DzError PtpIpDeviceConnection::GetStorageIDs(std::uint32_t size, void* buffer, std::int32_t* length) {
    return readInto(op::GetStorageIDs, {}, size, buffer, length, E::Adaptor_DeviceBusy);
}

DzError PtpIpDeviceConnection::GetObjectHandles(std::uint32_t storage, std::uint32_t format, std::uint32_t parent,
                                                std::uint32_t size, void* buffer, std::int32_t* length) {
    return readInto(op::GetObjectHandles, {storage, format, parent}, size, buffer, length, E::Contents_RejectRequest);
}

DzError PtpIpDeviceConnection::GetObjectPropValue(std::uint32_t handle, std::uint32_t property, std::uint32_t size,
                                                  void* buffer, std::int32_t* length) {
    return readInto(op::GetObjectPropValue, {handle, property}, size, buffer, length, E::Contents_RejectRequest);
}

DzError PtpIpDeviceConnection::GetObjectPropList(std::uint32_t* params, std::uint32_t count, std::uint32_t size,
                                                 void* buffer, std::int32_t* length) {
    return readInto(op::GetObjectPropList, paramsOf(params, count), size, buffer, length, E::Contents_RejectRequest);
}

std::size_t PtpIpDeviceConnection::readAheadBytes() const { return link_->readAheadBytes(); }

DzError PtpIpDeviceConnection::GetContentsBody(std::uint32_t handle, std::uint64_t offset, std::uint32_t length,
                                               void* buffer, std::uint32_t* received) {
    if (received != nullptr)
        std::atomic_ref<std::uint32_t>(*received).store(0, std::memory_order_relaxed);
    if (buffer == nullptr || received == nullptr)
        return E::Generic_InvalidParameter;
    // A long read goes to the camera as several GetPartialObject64 requests
    // of at most kWirePieceBytes, one after the other. The whole read counts
    // as one call, so Terminate() cannot end the connection between two of them.
    const CallInFlight call(*this);
    if (!call.admitted())
        return E::Connect_Disconnected;
    // Only a read that starts where the last one of this body ended shows a
    // reader going front to back; reading ahead of any other would risk a
    // wire request of bytes nobody wants.
    bool frontToBack = false;
    bool quick = false; // the last wire request came in full, and soon enough
    {
        std::lock_guard lock(readerMutex_);
        frontToBack = lastRead_.handle == handle && lastRead_.end == offset;
        quick = frontToBack && lastRead_.quick;
        lastRead_ = {};
    }
    auto* into = static_cast<std::uint8_t*>(buffer);
    const auto pieceRequest = [handle](std::uint64_t at, std::uint32_t size) {
        return std::vector<std::uint32_t>{handle, static_cast<std::uint32_t>(at & 0xFFFFFFFFu),
                                          static_cast<std::uint32_t>(at >> 32), size};
    };
    std::uint32_t done = 0;
    while (done < length) {
        const std::uint32_t piece = std::min(kWirePieceBytes, length - done);
        const std::uint64_t at = offset + done;
        // *received follows the read as it arrives: the core watches it.
        BufferSink sink(into + done, piece, received, done);
        TransactionRequest request;
        request.code = op::GetPartialObject64;
        request.params = pieceRequest(at, piece);
        request.sink = &sink;
        // The next range is asked for as soon as this one is answered in
        // full, while the caller is still busy with it: the rest of this
        // read, or the start of the next one of a front-to-back reader.
        const std::uint32_t after = done + piece;
        if (quick && (after < length || frontToBack)) {
            // A reader going front to back is expected to ask for as much again.
            const std::uint32_t nextPiece = std::min(kWirePieceBytes, after < length ? length - after : length);
            request.readAhead = ReadAheadRequest{op::GetPartialObject64, pieceRequest(at + piece, nextPiece), nextPiece};
            request.readAheadAfter = piece;
        }
        const auto asked = std::chrono::steady_clock::now();
        const DzError result = run(std::move(request), E::Contents_RejectRequest, E::Adaptor_GetInfo, kBodyWait);
        if (result != E::None)
            return result;
        const auto got = static_cast<std::uint32_t>(sink.received());
        quick = got == piece && std::chrono::steady_clock::now() - asked <= readAheadPieceTime_;
        done += got;
        if (got < piece)
            break; // the content ends here
    }
    // A camera that answers a non-empty request with nothing would keep the
    // reader at the same offset for ever; it counts as a failed read.
    if (length > 0 && done == 0)
        return E::Adaptor_GetInfo;
    {
        std::lock_guard lock(readerMutex_);
        lastRead_ = {handle, offset + done, quick};
    }
    std::atomic_ref<std::uint32_t>(*received).store(done, std::memory_order_release);
    return E::None;
}

DzError PtpIpDeviceConnection::GetThumbnailOrScreennail(std::uint32_t handle, std::uint16_t kind,
                                                        DZSDK::ImageDataBlock* block) {
    if (block == nullptr || block->data == nullptr || block->size < 4)
        return E::Generic_InvalidParameter;
    block->imageSize = 0;
    // The image goes after a u32 that holds its length.
    const std::size_t room = block->size - 4;
    VectorSink image(room);
    const DzError result =
        run(op::GetThumbnailOrScreennail, {handle, kind}, &image, E::Contents_RejectRequest, E::Adaptor_GetInfo, kShortWait);
    if (result != E::None)
        return result;
    const auto& bytes = image.data();
    const auto n = static_cast<std::uint32_t>(bytes.size());
    std::memcpy(block->data, &n, 4);
    if (n > 0)
        std::memcpy(block->data + 4, bytes.data(), n);
    block->imageSize = n + 4;
    return E::None;
}

DzError PtpIpDeviceConnection::GetCoreSettings(DZSDK::LjCoreSettings* settings, std::uint32_t mode) {
    if (settings == nullptr)
        return E::Generic_InvalidParameter;
    if (mode == DZSDK::DzSdkControlMode_ContentsTransfer)
        settings->propertyInterval = kContentsTransferPropertyInterval;
    return E::None;
}

} // namespace ptpip::plugin
