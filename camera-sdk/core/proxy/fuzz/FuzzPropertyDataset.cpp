#include "camera-sdk/core/proxy/fuzz/FuzzSupport.hpp"

// The property dataset of a property read, walked by the generic and the
// property-specific decoders. The first bytes pick the vendor code version,
// the extension codes the camera lists and whether the shutter buttons exist.
// Every decoded property is then written back, so the setters read the value
// lists the camera sent.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    FuzzProxy f;
    const std::uint32_t setup = input.u32();
    f.proxy.SetVenderCodeVersion((setup & 1) ? 310 : 300);
    if (setup & 2) {
        f.connection.extDeviceInfo = {0, 2, 4, 0, 0, 0, 0xC3, 0xD2, 0xD1, 0xD2, 0xD4, 0xD2, 0xD2, 0xD2};
        f.proxy.RefExtDeviceInfo();
    }
    if (setup & 4) {
        f.proxy.CreateDevicePropertyS1();
        f.proxy.CreateDevicePropertyS2();
    }
    f.connection.propertyDataset = input.rest();
    PTPPropertyList list;
    PTPLiveViewPropertyList liveView;
    f.proxy.GetAllProperties(setup >> 8 & 1, &list, &liveView);
    for (const auto& property : list) f.proxy.SetProperty(property.get(), property.get());
    f.proxy.ReleaseDeviceProperties(&list, &liveView);
    // A second read walks on the state the first one left.
    f.proxy.GetAllProperties(1, &list, nullptr);
    f.proxy.ReleaseDeviceProperties(&list, nullptr);
    f.proxy.SendCommand(19, 1, nullptr);
    return 0;
}
