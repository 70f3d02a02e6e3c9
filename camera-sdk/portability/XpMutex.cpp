#include "camera-sdk/portability/XpMutex.hpp"

#include <sys/ipc.h>
#include <sys/sem.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace {

constexpr int kProjectId = 49;
constexpr int kPermissions = 0666;

union SemaphoreArgument {
    int value;
    semid_ds* status;
    unsigned short* array;
};

} // namespace

XpMutex::XpMutex(const char* name) {
    if (name == nullptr) return;
    const key_t key = ftok(name, kProjectId);
    if (key == -1) return;  // the name must be an existing path
    bool openedExisting = true;
    m_semId = semget(key, 1, kPermissions);
    if (m_semId == -1) {
        m_semId = semget(key, 1, IPC_CREAT | IPC_EXCL | kPermissions);
        if (m_semId != -1) {
            SemaphoreArgument argument{};
            argument.value = 1;
            semctl(m_semId, 0, SETVAL, argument);
            openedExisting = false;
        } else if (errno == EEXIST) {
            m_semId = semget(key, 1, kPermissions);  // another process created it meanwhile
        }
    }
    // Give the creator of an existing set the time to set its value.
    if (openedExisting && m_semId != -1) std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

XpResult XpMutex::Lock(unsigned int timeoutSeconds) {
    if (timeoutSeconds != 0 && timeoutSeconds != XP_INFINITE) return xperr::Connect_HandlePlugin;
    const pthread_t self = XpGetCurrentNativeThreadID();
    {
        Guard guard(m_mutex);
        const XpResult waited = waitFor(guard, timeoutSeconds,
                                        [&] { return m_owner.isEmpty() || m_owner.isSameThread(self); });
        if (waited != 0) return waited;
        ++m_recursion;
        m_owner.setThreadId(self);
        if (m_recursion > 1) return 0;
    }
    // The first lock of this thread also takes the system-wide semaphore. The
    // internal mutex is not held meanwhile: the owner record already keeps the
    // other threads of this process waiting.
    XpResult result = 0;
    if (m_semId == -1) {
        result = xperr::Connect_GetProperty;
    } else {
        sembuf operation{};
        operation.sem_num = 0;
        operation.sem_op = -1;
        operation.sem_flg = static_cast<short>(SEM_UNDO | (timeoutSeconds == 0 ? IPC_NOWAIT : 0));
        int rc = 0;
        do {
            rc = semop(m_semId, &operation, 1);
        } while (rc == -1 && errno == EINTR);
        if (rc == -1) {
            if (errno == EAGAIN) result = xperr::Connect_Connect;
            else if (errno == EIDRM || errno == EINVAL) result = xperr::Connect_GetProperty;
            else result = xperr::Connect_Unknown;
        }
    }
    if (result != 0) {  // not taken after all: give the ownership back
        const Guard guard(m_mutex);
        m_recursion = 0;
        m_owner.clearThreadId();
        signal();
    }
    return result;
}

XpResult XpMutex::Unlock() {
    const Guard guard(m_mutex);
    if (!m_owner.isSameThread(XpGetCurrentNativeThreadID())) return 0;
    if (--m_recursion > 0) return 0;
    sembuf operation{};
    operation.sem_num = 0;
    operation.sem_op = 1;
    operation.sem_flg = SEM_UNDO;
    if (m_semId != -1) semop(m_semId, &operation, 1);
    m_recursion = 0;
    m_owner.clearThreadId();
    signal();
    return 0;
}
