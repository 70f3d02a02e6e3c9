#pragma once
// The device connection object our Connect hands to the core: every slot the
// core's protocol layer calls, turned into PTP operations on the camera link.
// Slots that contents transfer never reaches keep the interface's default
// answer (not implemented).

#include "camera-sdk/include/DZSDK/IDeviceConnection.hpp"
#include "plugins/ptp-ip/EventDispatcher.hpp"
#include "plugins/ptp-ip/PtpIpLink.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace ptpip::plugin {

class PtpIpDeviceConnection final : public DZSDK::IDeviceConnection {
public:
    PtpIpDeviceConnection(LinkSettings settings, std::uint32_t mode);
    ~PtpIpDeviceConnection() override;

    // Link, PTP session, device information. 0 or the SDK code of the
    // failure; a failed connection must still be destroyed.
    DzError open();
    // Stops an open() in progress and wakes every waiting call.
    void cancel();
    std::string presentedFingerprint() const;
    // Bytes held for a body range read ahead that no read has taken yet.
    std::size_t readAheadBytes() const;

    // Content reads go to the camera in requests of at most this size. Every
    // request costs a round trip with the link idle (one transaction at a
    // time), so they are long; yet short enough that one comes in within the
    // read-ahead's time bound on a fast link, and a property poll waiting
    // behind a read-ahead waits little.
    static constexpr std::uint32_t kWirePieceBytes = 4u << 20;

    void Terminate() override;
    bool GetForwardingPortNumbersArray(std::uint16_t* ports, std::uint32_t* count) override;
    DzError RefProxyVersion(std::uint32_t& version) override;
    std::int32_t RefVenderCodeVersion() override;
    DzError RefDeviceInfo(std::uint8_t** data, std::int32_t* size) override;
    DzError GetAllProperties(std::uint32_t* params, std::uint32_t count, std::uint32_t size, void* buffer) override;
    DzError SetProperty(std::uint32_t* params, std::uint32_t count, DZSDK::DzDataType type, std::uint64_t value) override;
    DzError SetPropertySTR(std::uint32_t* params, std::uint32_t count, std::uint32_t length, std::uint8_t* value) override;
    DzError SendCommand(std::uint32_t* params, std::uint32_t count, DZSDK::DzDataType type, std::uint64_t value) override;
    DzError SendCommandSTR(std::uint32_t* params, std::uint32_t count, std::uint32_t length, std::uint8_t* value) override;
    void SetEventHandler(void* context, DZSDK::DzEventHandler handler) override;
    void SetCancelReceiveRetry() override;
    DzError SetRemoteSDKInfo(void* block) override;
    DzError SetContentsTransferMode(std::uint32_t mode) override;
    DzError GetStorageIDs(std::uint32_t size, void* buffer, std::int32_t* length) override;
    DzError GetObjectHandles(std::uint32_t storage, std::uint32_t format, std::uint32_t parent, std::uint32_t size,
                             void* buffer, std::int32_t* length) override;
    DzError GetObjectPropValue(std::uint32_t handle, std::uint32_t property, std::uint32_t size, void* buffer,
                               std::int32_t* length) override;
    DzError GetObjectPropList(std::uint32_t* params, std::uint32_t count, std::uint32_t size, void* buffer,
                              std::int32_t* length) override;
    DzError GetContentsBody(std::uint32_t handle, std::uint64_t offset, std::uint32_t length, void* buffer,
                            std::uint32_t* received) override;
    DzError GetThumbnailOrScreennail(std::uint32_t handle, std::uint16_t kind, DZSDK::ImageDataBlock* block) override;
    DzError RefExtDeviceInfo(std::uint8_t** data, std::int32_t* size) override;
    bool IsSupportOpeCode(std::uint16_t operation) override;
    DzError GetCoreSettings(DZSDK::LjCoreSettings* settings, std::uint32_t mode) override;
    std::uint32_t GetContentsTransferSupport() override { return contentsTransfer_ ? 1 : 0; }

private:
    DzError openSession();
    // One operation whose data phase (if any) lands in sink. busyCode is what
    // a "device busy" answer becomes for this kind of request, refusedCode
    // any other refusal.
    DzError run(std::uint16_t code, std::vector<std::uint32_t> params, DataSink* sink, DzError busyCode,
                DzError refusedCode, std::chrono::milliseconds maxWait,
                std::optional<std::vector<std::uint8_t>> dataOut = std::nullopt);
    // The same for a request whose answer may be followed at once by a read-ahead.
    DzError run(TransactionRequest request, DzError busyCode, DzError refusedCode, std::chrono::milliseconds maxWait);
    DzError readInto(std::uint16_t code, std::vector<std::uint32_t> params, std::uint32_t size, void* buffer,
                     std::int32_t* length, DzError busyCode);
    static std::vector<std::uint32_t> paramsOf(const std::uint32_t* params, std::uint32_t count);

    std::uint32_t mode_;
    bool contentsTransfer_ = false;
    EventDispatcher events_;
    std::chrono::milliseconds readAheadPieceTime_;
    std::unique_ptr<PtpIpLink> link_;
    // Where the last successful body read ended, to tell a front-to-back reader.
    struct BodyRead {
        std::uint32_t handle = 0;
        std::uint64_t end = ~std::uint64_t{0};
        bool quick = false; // its last wire request came in full within readAheadPieceTime_
    };
    std::mutex readerMutex_;
    BodyRead lastRead_;
    std::vector<std::uint8_t> deviceInfo_;
    std::vector<std::uint8_t> extDeviceInfo_;
    std::vector<std::uint16_t> operations_;
    std::int32_t vendorCodeVersion_ = 300;
    std::once_flag terminated_;
    // Calls in flight; Terminate waits for them so that the object is never
    // destroyed under a caller that is still returning from the link.
    // A call in flight, counted so that Terminate() waits for it to leave;
    // refused (admitted() false) once the connection is terminating.
    class CallInFlight;
    std::mutex callsMutex_;
    std::condition_variable callsDone_;
    int calls_ = 0;
    bool terminating_ = false;
};

} // namespace ptpip::plugin
