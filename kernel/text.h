// Texts where they cross the boundary. The description's texts are UTF-8;
// the platform decides the text type of the boundary (kernel/abi.h): UTF-8
// bytes on Linux, BSTRs of UTF-16 units on Windows. The conversion happens
// here, once, where a text crosses:
// - str(utf8) makes the text argument of a call (on Windows a BSTR that
//   lives until the end of the full expression);
// - TextIn reads a text passed into one of our members as UTF-8;
// - Text owns a text returned from a call.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "kernel/error.h"

namespace zeb {

using TextView = std::basic_string_view<TextUnit>;

inline BStr allocText(std::string_view s) { return RtStrAlloc(s.data(), static_cast<std::uint32_t>(s.size())); }

#if defined(_WIN32)

// The argument of a call, made from UTF-8 (or copied from a text that came
// back from another call).
class Arg {
public:
    explicit Arg(std::string_view s) : s_(allocText(s)) {
        if (!s_ && !s.empty()) throw ComError{E_OUTOFMEMORY, "", "out of memory"};
    }
    explicit Arg(TextView s) : s_(RtStrAllocUnits(s.data(), static_cast<std::uint32_t>(s.size()))) {
        if (!s_ && !s.empty()) throw ComError{E_OUTOFMEMORY, "", "out of memory"};
    }
    Arg(const Arg&) = delete;
    Arg& operator=(const Arg&) = delete;
    ~Arg() { RtStrFree(s_); }
    operator Str() const { return s_; }  // NOLINT(google-explicit-constructor): stands for the text itself

private:
    BStr s_;
};

inline Arg str(std::string_view s) { return Arg(s); }
inline Arg str(TextView s) { return Arg(s); }
inline Arg str(const char* s) { return Arg(std::string_view(s)); }

// UTF-16 units as UTF-8.
inline std::string utf8Of(const wchar_t* data, std::uint32_t size) {
    std::string out(size * 3, '\0');
    out.resize(RtStrToUtf8(data, size, out.data(), static_cast<std::uint32_t>(out.size())));
    return out;
}

// A text passed into one of our members, as UTF-8 for the length of the call.
// A null BSTR is the empty text.
class TextIn {
public:
    explicit TextIn(Str s, const char* /*what*/ = nullptr)
        : s_(s ? utf8Of(s, RtStrLen(const_cast<BStr>(s))) : std::string()) {}
    std::string_view view() const { return s_; }

private:
    std::string s_;
};

#else

inline Str str(std::string_view s) { return Str{s.data(), static_cast<std::uint32_t>(s.size())}; }

// The bytes of a text passed into a call; nullopt when the pointer is null
// but the length is not 0 (there are no bytes to read).
inline std::optional<std::string_view> textOf(Str s) noexcept {
    if (!s.data) return s.size ? std::nullopt : std::optional<std::string_view>(std::string_view());
    return std::string_view(s.data, s.size);
}

// A text passed into one of our members, as UTF-8 for the length of the call;
// a text with a length but no bytes is an invalid argument.
class TextIn {
public:
    // `what` names the text in the error.
    explicit TextIn(Str s, const char* what = "a text argument") : s_(read(s, what)) {}
    std::string_view view() const { return s_; }

private:
    static std::string_view read(Str s, const char* what) {
        if (auto t = textOf(s)) return *t;
        throw ComError{E_INVALIDARG, "", std::string(what) + " has no bytes but a length of " + std::to_string(s.size)};
    }
    std::string_view s_;
};

#endif

// A text passed into a call, copied as UTF-8 (what the host keeps of it); a
// text that TextIn refuses is refused here too.
inline std::string utf8Text(Str s) { return std::string(TextIn(s).view()); }

// The units a text passed into a call claims, and the text as UTF-8 unless
// it has none to read (on Linux a null pointer with a length).
#if defined(_WIN32)
inline std::uint32_t unitCount(Str s) { return RtStrLen(const_cast<BStr>(s)); }
inline std::optional<std::string> utf8TextIfAny(Str s) { return utf8Text(s); }
#else
inline std::uint32_t unitCount(Str s) { return s.size; }
inline std::optional<std::string> utf8TextIfAny(Str s) {
    auto t = textOf(s);
    return t ? std::optional<std::string>(std::string(*t)) : std::nullopt;
}
#endif

// Units of the boundary's text type (a Text's view, a variant's text) as UTF-8.
#if defined(_WIN32)
inline std::string utf8Of(TextView units) { return utf8Of(units.data(), static_cast<std::uint32_t>(units.size())); }
#else
inline std::string utf8Of(TextView units) { return std::string(units); }
#endif

// An owned text returned from a call.
class Text {
public:
    Text() = default;
    explicit Text(std::string_view s) : s_(allocText(s)) {}
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    Text(Text&& o) noexcept : s_(std::exchange(o.s_, nullptr)) {}
    Text& operator=(Text&& o) noexcept {
        std::swap(s_, o.s_);
        return *this;
    }
    ~Text() { RtStrFree(s_); }
    BStr* put() {
        RtStrFree(std::exchange(s_, nullptr));
        return &s_;
    }
    BStr get() const { return s_; }
    BStr detach() { return std::exchange(s_, nullptr); }
    // The text's units as the boundary holds them (UTF-8 bytes on Linux).
    TextView view() const { return s_ ? TextView(s_, RtStrLen(s_)) : TextView(); }
    // The text as UTF-8.
#if defined(_WIN32)
    std::string str() const { return utf8Of(s_, RtStrLen(s_)); }
    TextIn utf8() const { return TextIn(s_); }
#else
    std::string str() const { return std::string(view()); }
    TextIn utf8() const { return TextIn(Str{s_, RtStrLen(s_)}); }
#endif

private:
    BStr s_ = nullptr;
};

}  // namespace zeb
