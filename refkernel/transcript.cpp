#include "refkernel/transcript.h"

#include <nlohmann/json.hpp>

namespace zeb::ref {

bool isSecret(std::string_view variable) { return variable == "HMIACCESSCODE" || variable == "HMIPRIVATECODE"; }

std::string showValue(const Var& v) {
    const Variant& r = v.raw();
    switch (r.vt) {
        case VT_EMPTY:
            return "empty";
        case VT_NULL:
            return "null";
        case VT_I2:
            return std::to_string(r.iVal);
        case VT_I4:
            return std::to_string(r.lVal);
        case VT_UI1:
            return std::to_string(r.bVal);
        case VT_R4:
            return nlohmann::json(static_cast<double>(r.fltVal)).dump();
        case VT_R8:
            return nlohmann::json(r.dblVal).dump();
        case VT_BOOL:
            return r.boolVal ? "true" : "false";
        case VT_BSTR:
            return nlohmann::json(std::string(v.textView()))
                .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        default:
            return "object";
    }
}

std::string showValue(std::string_view variable, const Var& v) { return isSecret(variable) ? "****" : showValue(v); }

void Transcript::line(const std::string& text) {
    std::string out(static_cast<std::size_t>(depth_) * 2, ' ');
    out += text;
    if (echo_) *echo_ << out << '\n';
    lines_.push_back(std::move(out));
}

}  // namespace zeb::ref
