/*
 * Maps pthread error numbers to result codes: EBUSY and ETIMEDOUT share one code, and any unlisted
 * number gets Connect_Unknown.
 */
#include "camera-sdk/portability/XpSyncObject.hpp"

#include <cerrno>

XpResult xperrFromPthreadErr(int err) {
    switch (err) {
    case 0: return 0;
    case EPERM: return xperr::Connect_ConnectIP;
    case EBUSY:
    case ETIMEDOUT: return xperr::Connect_Connect;
    case EINVAL: return xperr::Connect_HandlePlugin;
    default: return xperr::Connect_Unknown;
    }
}
