#pragma once

#include <memory>

#include "camera-sdk/core/proxy/PTPProxy3_0.hpp"
#include "camera-sdk/core/proxy/tests/FakeDeviceConnection.hpp"

// The plug-in's ReleaseConnection as the tests see it: answers releaseAnswer
// and, when true, nulls the pointer (the fake stays owned by the test).
extern bool releaseAnswer;
extern int releaseCalls;
bool fakeReleaseConnection(DZSDK::IDeviceConnection** connection);

// The operating system the proxy describes: 0xFF02, version 14.5.1.
DZSDK::DzOsInfo fixedOsInfo();

// A proxy over a recording fake connection.
struct ProxyFixture {
    FakeDeviceConnection connection;
    std::unique_ptr<PTPProxy3_0> proxy;

    ProxyFixture() {
        releaseAnswer = true;
        releaseCalls = 0;
        proxy = std::make_unique<PTPProxy3_0>(nullptr, &fakeReleaseConnection, &connection, nullptr);
        proxy->SetOsInfoSource(&fixedOsInfo);
    }
};
