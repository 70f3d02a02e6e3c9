#pragma once

#include "camera-sdk/portability/XpErrors.hpp"

// Base of every lock the SDK core takes through a scoped lock; the core
// derives lock classes of its own from it too.
class XpSyncObject {
public:
    virtual XpResult Lock() = 0;
    virtual XpResult Unlock() = 0;
    virtual XpResult TryLock() = 0;
    virtual ~XpSyncObject() = default;

protected:
    XpSyncObject() = default;
    XpSyncObject(const XpSyncObject&) = delete;
    XpSyncObject& operator=(const XpSyncObject&) = delete;
};

// Maps a POSIX thread error number to a result code.
XpResult xperrFromPthreadErr(int err);
