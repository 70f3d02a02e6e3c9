/*
 * Wraps a recursive POSIX mutex, mapping each lock, unlock and try-lock result to an XpResult
 * through xperrFromPthreadErr.
 */
#include "camera-sdk/portability/XpCriticalSection.hpp"

XpCriticalSection::XpCriticalSection() {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

XpCriticalSection::~XpCriticalSection() { pthread_mutex_destroy(&m_mutex); }

XpResult XpCriticalSection::Lock() { return xperrFromPthreadErr(pthread_mutex_lock(&m_mutex)); }

XpResult XpCriticalSection::Unlock() { return xperrFromPthreadErr(pthread_mutex_unlock(&m_mutex)); }

XpResult XpCriticalSection::TryLock() { return xperrFromPthreadErr(pthread_mutex_trylock(&m_mutex)); }
