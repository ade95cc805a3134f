// Readable type-and-value text of a variant, for test tables and traces.
#pragma once

#include <string>

#include "kernel/variant.h"

namespace zeb::test {

// Type and value of a variant, e.g. "I2:8", "Bool:-1", "Null".
inline std::string show(const Var& v) {
    const Variant& r = v.raw();
    switch (r.vt) {
        case VT_EMPTY:
            return "Empty";
        case VT_NULL:
            return "Null";
        case VT_I2:
            return "I2:" + std::to_string(r.iVal);
        case VT_I4:
            return "I4:" + std::to_string(r.lVal);
        case VT_UI1:
            return "UI1:" + std::to_string(r.bVal);
        case VT_R4:
            return "R4:" + std::to_string(r.fltVal);
        case VT_R8:
            return "R8:" + std::to_string(r.dblVal);
        case VT_BOOL:
            return "Bool:" + std::to_string(r.boolVal);
        case VT_BSTR:
            return "Text:" + std::string(v.textView());
        default:
            return "vt" + std::to_string(r.vt);
    }
}

}  // namespace zeb::test
