#include "kernel/com.h"

namespace zeb {

ComError takeError(HRESULT hr) {
    ErrorDetail detail{};
    ComError e{hr, {}, {}};
    if (RtTakeErrorInfo(&detail) == S_OK) {
        Text source, description;
        *source.put() = detail.source;
        *description.put() = detail.description;
        e.source = source.str();
        e.description = description.str();
    }
    return e;
}

HRESULT publish(const ComError& e) noexcept {
    RtSetErrorInfo(e.code, str(e.source), str(e.description));
    return e.code;
}

}  // namespace zeb
