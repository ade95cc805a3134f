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

}  // namespace zeb::shell
