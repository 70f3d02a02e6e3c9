#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "camera-sdk/core/proxy/tests/PTPDatasetBuilder.hpp"
#include "camera-sdk/core/proxy/tests/TestCoreSupport.hpp"

using namespace DZSDK;

namespace {

// A session polls properties on one thread while commands and their check
// properties arrive on another; the restriction flag and the local property
// list are shared between the two.
TEST(PTPProxyThreads, PropertyPollsAndCommandsRunSideBySide) {
    ProxyFixture f;
    PTPDatasetBuilder d;
    d.u32(2).u32(0);
    d.u16(0xD264).u16(2).u8(1).u8(1).u8(0).u8(0).u8(0);    // restriction off
    d.u16(0xD20E).u16(2).u8(0).u8(1).u8(0).u8(7).u8(0);    // battery level
    f.connection.propertyDataset = d.bytes();
    f.proxy->CreateDevicePropertyS1();
    f.proxy->CreateDevicePropertyS2();

    std::atomic<bool> failed{false};
    std::thread poller([&] {
        for (int i = 0; i < 200; ++i) {
            PTPPropertyList list;
            if (f.proxy->GetAllProperties(1, &list, nullptr) != 0) failed = true;
            f.proxy->ReleaseDeviceProperties(&list, nullptr);
        }
    });
    std::thread commander([&] {
        DzDeviceProperty check;
        check.SetCode(0x723);
        check.SetPropertyEnableFlag(1);
        check.SetCurrentValue(1);
        for (int i = 0; i < 200; ++i) {
            if (f.proxy->SendCommand(19, i % 2, nullptr) != 0) failed = true;
            if (f.proxy->SendCommand(6, 1, &check) != 0) failed = true;
            f.proxy->SendCommand(0, i % 2, nullptr);
            f.proxy->CanExecuteOperationCode(0x9207);
        }
    });
    poller.join();
    commander.join();
    EXPECT_FALSE(failed);
    EXPECT_EQ(f.connection.callsOf("GetAllProperties").size(), 200u);
}

}  // namespace
