#include "kernel/com.h"

namespace zeb {

ComError takeError(HRESULT hr) {
    ErrorDetail detail{};
    ComError e{hr, {}, {}};
    if (RtTakeErrorInfo(&detail) == S_OK) {
        Text source, description;
        *source.put() = detail.source;
        *description.put() = detail.description;
        if (detail.code == hr) {
            e.source = source.str();
            e.description = description.str();
        }
    }
    return e;
}

}  // namespace zeb
