// MINIMAL model-database lock until the thread pool lands (that work replaces this file).
//
// A recursive mutex taken on every call, parallel task or not: always correct, only a
// little slower than a lock taken only inside parallel tasks. The definitions are weak so
// that the thread pool's own definitions win should both be linked for a while.
#include "core/thr.h"

#include <mutex>

namespace {
std::recursive_mutex& mdbMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}
} // namespace

__attribute__((weak)) void MdbLock() { mdbMutex().lock(); }
__attribute__((weak)) void MdbUnlock() { mdbMutex().unlock(); }
