/*
 * Function-local statics hold both counts, so each exists before its first use.
 */
#include "shell/module.h"

namespace zeb::shell {

std::atomic<long>& liveObjects() {
    static std::atomic<long> n{0};
    return n;
}

std::atomic<long>& serverLocks() {
    static std::atomic<long> n{0};
    return n;
}

void lockServer(bool lock) {
    std::atomic<long>& locks = serverLocks();
    if (lock) {
        ++locks;
        return;
    }
    long held = locks.load();
    // A failed exchange reloads held, so the test against zero is repeated.
    while (held > 0 && !locks.compare_exchange_weak(held, held - 1)) {
    }
}

}  // namespace zeb::shell
