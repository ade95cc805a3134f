#include "kernel/com.h"

namespace zeb {

ComError takeError(HRESULT hr) {
    ErrorDetail detail{};
    ComError e{hr, {}, {}};
    if (RtTakeErrorInfo(&detail) == S_OK) {
        Text source, description;
        *source.put() = detail.source;
        *description.put() = detail.description;
        // Information set with another code is left over from an earlier
        // failure, not this one's.
        if (detail.code == hr || detail.code == 0) {
            e.source = source.str();
            e.description = description.str();
        }
    }
    return e;
}

}  // namespace zeb
