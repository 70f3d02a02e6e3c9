/*
 * Stands in for the device connection in tests and fuzzers. Each overridden operation first
 * appends a Call with its name, parameter block and a type and value, then answers from the public
 * script fields, which are set before the proxy runs. The buffer-filling operations copy at most
 * the buffer size the proxy passes, then report a length that can differ from what was copied, so
 * a proxy can be driven with byte counts larger than the data, smaller or negative. Tests read the
 * record through ops() and callsOf(). Only the append to calls is taken under the mutex.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "camera-sdk/include/DZSDK/IDeviceConnection.hpp"

// A device connection that records every call the proxy makes and answers
// from a script: the datasets a camera would send, the byte counts it would
// report and the results of its operations.
class FakeDeviceConnection : public DZSDK::IDeviceConnection {
public:
    // type and value are not fixed per field: each operation records its own extras there, such as
    // the buffer size, a mode or an offset.
    struct Call {
        std::string op;
        std::vector<std::uint32_t> params;  // the parameter block, count entries
        std::uint32_t count = 0;
        std::uint32_t type = 0;
        std::uint64_t value = 0;
    };

    // One scripted answer of a buffer-filling operation.
    struct Answer {
        std::vector<std::uint8_t> bytes;
        std::optional<std::int64_t> reportedLength;  // default: bytes.size()
        // A non-zero result is returned before any byte is copied or the length written.
        DZSDK::DzError result = 0;
    };

    // Filled in call order; ops and callsOf read it without taking the lock.
    std::vector<Call> calls;

    // Scripts.
    DZSDK::DzError deviceInfoResult = 0;
    std::vector<std::uint8_t> deviceInfo;
    // When set, replaces the reported size, so 10 bytes of deviceInfo with deviceInfoLength 100
    // report 100, and a negative size can be reported too.
    std::optional<std::int32_t> deviceInfoLength;
    std::vector<std::uint8_t> extDeviceInfo;
    // Copied into the proxy's buffer cut to the buffer size; when empty the buffer is not written
    // at all.
    std::vector<std::uint8_t> propertyDataset;
    // Non-zero makes GetAllProperties fail before anything is copied.
    DZSDK::DzError propertyResult = 0;
    // A control code with no entry succeeds with 0.
    std::map<std::uint32_t, DZSDK::DzError> sendResults;  // by control code
    DZSDK::DzError remoteSDKInfoResult = 0;
    // Overwritten by each SetRemoteSDKInfo with the 38 bytes the proxy passed, for tests to
    // compare.
    std::vector<std::uint8_t> remoteSDKInfo;
    Answer propList;
    Answer handles;
    // A property code with no entry fails with 0x8702 before the buffer is touched.
    std::map<std::uint32_t, Answer> propValues;  // by MTP property code
    // When unset, GetContentsBody succeeds without writing the buffer or received.
    std::function<DZSDK::DzError(std::uint64_t offset, std::uint32_t length, void* buffer, std::uint32_t* received)>
        contentsBody;
    // When unset, the thumbnail request succeeds without filling the block.
    std::function<DZSDK::DzError(DZSDK::ImageDataBlock*)> thumbnail;

    // Names only, in call order, so a test can compare a whole sequence at once.
    std::vector<std::string> ops() const {
        std::vector<std::string> names;
        for (const auto& call : calls) names.push_back(call.op);
        return names;
    }
    // Keeps each matching call in its original order, params included.
    std::vector<Call> callsOf(const std::string& op) const {
        std::vector<Call> matching;
        std::copy_if(calls.begin(), calls.end(), std::back_inserter(matching),
                     [&](const Call& call) { return call.op == op; });
        return matching;
    }

    void Terminate() override { record("Terminate"); }
    bool GetForwardingPortNumbersArray(std::uint16_t*, std::uint32_t*) override { return false; }
    // Both version queries answer 300 whatever the script holds.
    DZSDK::DzError RefProxyVersion(std::uint32_t& version) override {
        version = 300;
        return 0;
    }
    std::int32_t RefVenderCodeVersion() override { return 300; }
    // Hands out the script's own buffer, not a copy, or null when it is empty.
    DZSDK::DzError RefDeviceInfo(std::uint8_t** data, std::int32_t* size) override {
        record("RefDeviceInfo");
        *data = deviceInfo.empty() ? nullptr : deviceInfo.data();
        *size = deviceInfoLength.value_or(static_cast<std::int32_t>(deviceInfo.size()));
        return deviceInfoResult;
    }
    DZSDK::DzError GetAllProperties(std::uint32_t* params, std::uint32_t count, std::uint32_t size,
                                    void* buffer) override {
        // The buffer size is recorded as the call's value.
        record("GetAllProperties", params, count, 0, size);
        if (propertyResult != 0) return propertyResult;
        if (!propertyDataset.empty()) {
            // Copies min(size, dataset size): a 20-byte dataset into a 16-byte buffer writes 16
            // bytes; a shorter dataset leaves the rest of the buffer as the proxy left it.
            std::memcpy(buffer, propertyDataset.data(), std::min<std::size_t>(size, propertyDataset.size()));
        }
        return 0;
    }
    DZSDK::DzError SetProperty(std::uint32_t* params, std::uint32_t count, DZSDK::DzDataType type,
                               std::uint64_t value) override {
        // Always succeeds; the value sent is kept in the record.
        record("SetProperty", params, count, type, value);
        return 0;
    }
    DZSDK::DzError SetPropertySTR(std::uint32_t* params, std::uint32_t count, std::uint32_t length,
                                  std::uint8_t*) override {
        // Only the string's length is recorded, never its bytes.
        record("SetPropertySTR", params, count, 0, length);
        return 0;
    }
    DZSDK::DzError SendCommand(std::uint32_t* params, std::uint32_t count, DZSDK::DzDataType type,
                               std::uint64_t value) override {
        record("SendCommand", params, count, type, value);
        // Results are keyed by params[0], the code the proxy puts first in its block, so params
        // must hold at least one entry.
        const auto found = sendResults.find(params[0]);
        return found == sendResults.end() ? 0 : found->second;
    }
    DZSDK::DzError SendCommandSTR(std::uint32_t* params, std::uint32_t count, std::uint32_t length,
                                  std::uint8_t*) override {
        record("SendCommandSTR", params, count, 0, length);
        return 0;
    }
    // Kept so a test can raise events by calling eventHandler with the proxy's own context.
    void SetEventHandler(void* context, DZSDK::DzEventHandler handler) override {
        record("SetEventHandler");
        eventContext = context;
        eventHandler = handler;
    }
    void SetCancelReceiveRetry() override { record("SetCancelReceiveRetry"); }
    DZSDK::DzError SetRemoteSDKInfo(void* block) override {
        record("SetRemoteSDKInfo");
        const auto* bytes = static_cast<const std::uint8_t*>(block);
        // Reads exactly 38 bytes from the block, so the proxy's block must be at least that long.
        remoteSDKInfo.assign(bytes, bytes + 38);
        return remoteSDKInfoResult;
    }
    DZSDK::DzError SetContentsTransferMode(std::uint32_t mode) override {
        // No parameter block; the mode is recorded as the value.
        record("SetContentsTransferMode", nullptr, 0, 0, mode);
        return 0;
    }
    DZSDK::DzError GetObjectHandles(std::uint32_t storage, std::uint32_t format, std::uint32_t parent,
                                    std::uint32_t size, void* buffer, std::int32_t* length) override {
        // Storage, format and parent are recorded as a three-entry block.
        std::uint32_t params[3] = {storage, format, parent};
        record("GetObjectHandles", params, 3, 0, size);
        return fill(handles, size, buffer, length);
    }
    DZSDK::DzError GetObjectPropValue(std::uint32_t handle, std::uint32_t property, std::uint32_t size,
                                      void* buffer, std::int32_t* length) override {
        std::uint32_t params[2] = {handle, property};
        record("GetObjectPropValue", params, 2, 0, size);
        const auto found = propValues.find(property);
        // No script for this property code.
        if (found == propValues.end()) return 0x8702;
        return fill(found->second, size, buffer, length);
    }
    DZSDK::DzError GetObjectPropList(std::uint32_t* params, std::uint32_t count, std::uint32_t size,
                                     void* buffer, std::int32_t* length) override {
        record("GetObjectPropList", params, count, 0, size);
        return fill(propList, size, buffer, length);
    }
    DZSDK::DzError GetContentsBody(std::uint32_t handle, std::uint64_t offset, std::uint32_t length, void* buffer,
                                   std::uint32_t* received) override {
        std::uint32_t params[1] = {handle};
        // The requested length goes into type and the offset into value.
        record("GetContentsBody", params, 1, length, offset);
        return contentsBody ? contentsBody(offset, length, buffer, received) : 0;
    }
    DZSDK::DzError GetThumbnailOrScreennail(std::uint32_t handle, std::uint16_t kind,
                                            DZSDK::ImageDataBlock* block) override {
        // The handle and kind are recorded as a two-entry block.
        std::uint32_t params[2] = {handle, kind};
        record("GetThumbnailOrScreennail", params, 2);
        return thumbnail ? thumbnail(block) : 0;
    }
    // Same null-when-empty rule as RefDeviceInfo, but the size is always the real byte count.
    DZSDK::DzError RefExtDeviceInfo(std::uint8_t** data, std::int32_t* size) override {
        record("RefExtDeviceInfo");
        *data = extDeviceInfo.empty() ? nullptr : extDeviceInfo.data();
        *size = static_cast<std::int32_t>(extDeviceInfo.size());
        return 0;
    }
    DZSDK::DzError GetCoreSettings(DZSDK::LjCoreSettings* settings, std::uint32_t mode) override {
        record("GetCoreSettings", nullptr, 0, 0, mode);
        // Only propertyInterval is written, to 1000; other fields keep what the caller put there.
        if (settings) settings->propertyInterval = 1000;
        return 0;
    }

    // Left null until the proxy calls SetEventHandler.
    void* eventContext = nullptr;
    DZSDK::DzEventHandler eventHandler = nullptr;

private:
    // The params entries are copied, so the caller's block may go away once the call returns.
    void record(const std::string& op, const std::uint32_t* params = nullptr, std::uint32_t count = 0,
                std::uint32_t type = 0, std::uint64_t value = 0) {
        Call call{op, {}, count, type, value};
        if (params) call.params.assign(params, params + count);
        // The Call is built before the lock, so only the push_back is serialised between threads.
        std::lock_guard<std::mutex> lock(mutex_);
        calls.push_back(std::move(call));
    }
    std::mutex mutex_;  // the proxy may be called from several threads
    // For example, 8 scripted bytes with reportedLength -4 copy 8 bytes yet report -4; without
    // reportedLength they report 8.
    static DZSDK::DzError fill(const Answer& answer, std::uint32_t size, void* buffer, std::int32_t* length) {
        if (answer.result != 0) return answer.result;
        if (!answer.bytes.empty()) std::memcpy(buffer, answer.bytes.data(), std::min<std::size_t>(size, answer.bytes.size()));
        *length = static_cast<std::int32_t>(answer.reportedLength.value_or(static_cast<std::int64_t>(answer.bytes.size())));
        return 0;
    }
};
