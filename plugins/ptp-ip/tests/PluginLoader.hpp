/*
 * Opens the built plug-in module for the lifetime of a PluginLoader and looks up its exported
 * functions by name. CameraRecord builds the camera record that Connect receives, and that
 * record's id points at a network identifier held in the same object. connectCamera ties the two
 * together: it calls the module's Connect with that record, then copies the error, the accepted
 * flag and the camera GUID out of the ConnectionInfo the plug-in filled.
 */
#pragma once
// Test helpers: the built plug-in module opened as the core opens it, and a
// network camera record as the core hands it to Connect.

#include "camera-sdk/include/DZSDK/DzAdaptorPlugin.hpp"

#include <dlfcn.h>

#include <cstring>
#include <string>

namespace ptpip::plugin::testing {

inline constexpr std::uint32_t kLoopbackIpv4 = 0x0100007F; // 127.0.0.1, first octet lowest

class PluginLoader {
public:
    // RTLD_NOW resolves every symbol while the module loads, so a module with an unresolved
    // dependency fails here and loaded() then reports false.
    PluginLoader() : handle_(dlopen(PTPIP_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL)) {}
    ~PluginLoader() {
        if (handle_ != nullptr)
            dlclose(handle_);
    }
    // Copying is deleted so the handle is passed to dlclose exactly once.
    PluginLoader(const PluginLoader&) = delete;
    PluginLoader& operator=(const PluginLoader&) = delete;

    bool loaded() const { return handle_ != nullptr; }
    template <typename F>
    F entry(const char* name) const {
        return reinterpret_cast<F>(dlsym(handle_, name));
    }

private:
    void* handle_;
};

struct CameraRecord {
    DZSDK::CameraObjectInfo record{};
    DZSDK::NetworkIdentifierRecord identifier{};

    // record.id points at this object's own identifier, which is why copying is deleted below.
    // Destination port slot 0 holds the SSH port and slot 2 the PTP port.
    explicit CameraRecord(std::uint16_t sshPort, std::uint16_t ptpPort = 15740) {
        identifier.recordSize = sizeof identifier;
        identifier.ipv4 = kLoopbackIpv4;
        std::strcpy(identifier.guid, "0a1b2c3d-4e5f-0007-0000-000000000000");
        identifier.sshSupport = 1;
        std::strcpy(record.connectionTypeName, "IP");
        std::strcpy(record.adaptorName, "dodIz_PTP_IP");
        std::strcpy(record.model, "VCE-7M4");
        record.idType = 2;
        record.idSize = sizeof identifier;
        record.id = reinterpret_cast<std::uint8_t*>(&identifier);
        record.sshSupport = 1;
        record.destinationPorts[0] = sshPort;
        record.destinationPorts[2] = ptpPort;
    }
    CameraRecord(const CameraRecord&) = delete;
    CameraRecord& operator=(const CameraRecord&) = delete;
};

struct ConnectOutcome {
    DZSDK::IDeviceConnection* connection = nullptr;
    std::uint32_t error = 0;
    std::uint32_t accepted = 0;
    std::string cameraGuid;
};

inline ConnectOutcome connectCamera(const PluginLoader& plugin, CameraRecord& camera, std::uint32_t mode,
                                    const char* user, const char* password, const std::string& fingerprint,
                                    DZSDK::LjCoreInfo* core = nullptr) {
    auto connectFn = plugin.entry<DZSDK::AdaptorConnectFunc>("Connect");
    DZSDK::ConnectionInfo info{};
    info.appGuid = "00112233-4455-6677-8899-aabbccddeeff";
    DZSDK::ConnectionInfo* infoPointer = &info;
    DZSDK::LjCoreInfo localCore{};
    ConnectOutcome outcome;
    // The fingerprint length counts the terminating NUL, so a 50-character fingerprint is passed
    // as 51. Without a caller's core, a zeroed local one is used, and no caller can then hand that
    // core to CancelConnection.
    outcome.connection = connectFn(&camera.record, core != nullptr ? core : &localCore, &infoPointer, mode, user,
                                   password, fingerprint.c_str(), static_cast<std::uint32_t>(fingerprint.size() + 1), 0);
    outcome.error = info.error;
    outcome.accepted = info.accepted;
    outcome.cameraGuid = info.cameraGuid;
    return outcome;
}

} // namespace ptpip::plugin::testing
