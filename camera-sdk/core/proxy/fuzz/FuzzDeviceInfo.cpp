#include "camera-sdk/core/proxy/PTPDeviceInfoParser.hpp"
#include "camera-sdk/core/proxy/fuzz/FuzzSupport.hpp"

// The camera's DeviceInfo dataset, read through the proxy as a session does.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    parsePTPDeviceInfo(data, size);
    FuzzProxy f;
    f.connection.deviceInfo.assign(data, data + size);
    f.proxy.RefDeviceInfo();
    std::uint8_t model[65];
    f.proxy.GetModelName(model, sizeof model);
    std::uint8_t serial[19];
    f.proxy.GetBodySerialNumber(serial);
    f.proxy.SetRemoteSDKInfo();
    return 0;
}
