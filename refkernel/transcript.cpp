/*
 * Formats kernel values for display and collects the lines of a transcript. The two-argument
 * showValue asks isSecret first, so a secret's value is masked without being formatted; other
 * values go on to the one-argument form. Transcript::line filters a line by its Shown kind,
 * indents it, echoes it and then keeps it.
 */
#include "refkernel/transcript.h"

#include <nlohmann/json.hpp>

namespace zeb::ref {

bool isSecret(std::string_view variable) { return variable == "HMIACCESSCODE" || variable == "HMIPRIVATECODE"; }

bool isUtf8(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        std::size_t len = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2, cp = c & 0x1Fu;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3, cp = c & 0x0Fu;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4, cp = c & 0x07u;
        } else {
            return false;
        }
        // Rejects a sequence cut off by the end of the text; this also keeps s[i + k] below within
        // bounds.
        if (i + len > n) return false;
        for (std::size_t k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (s[i + k] & 0x3Fu);
        }
        // Smallest code point for each length, indexed by len: the bytes C0 80 decode to 0, below
        // 0x80, so they are refused as overlong.
        const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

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
            // The float is widened first, so 0.1f shows as 0.10000000149011612.
            return nlohmann::json(static_cast<double>(r.fltVal)).dump();
        case VT_R8:
            return nlohmann::json(r.dblVal).dump();
        case VT_BOOL:
            return r.boolVal ? "true" : "false";
        case VT_BSTR:
            // The replace handler matters: by default dump throws on a text that is not valid
            // UTF-8.
            return nlohmann::json(v.textUtf8()).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        default:
            return "object";
    }
}

std::string showValue(std::string_view variable, const Var& v) { return isSecret(variable) ? "****" : showValue(v); }

void Transcript::line(const std::string& text, Shown shown) {
    // Both equals neither side of this choice, so such a line always passes.
    if (shown == (verbose_ ? Shown::Step : Shown::Trace)) return;
    std::string out(shown == Shown::Step ? 2 : static_cast<std::size_t>(depth_) * 2, ' ');
    out += text;
    if (echo_) *echo_ << out << '\n';
    lines_.push_back(std::move(out));
}

}  // namespace zeb::ref
