// How a failure inside a library reaches its caller, shared by the platform,
// the kernel and the component: the error that carries what went wrong, and
// the guard at every entry point that turns an escaping error into a result
// code with the thread's error information.
#pragma once

#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "kernel/platform.h"

namespace zeb {

// A failed call, with what the failing side said about it. Thrown inside a
// library only; every entry point turns it back into a result code.
struct ComError {
    HRESULT code;
    std::string source;
    std::string description;
};

// Publishes an error as the thread's error information and returns its code.
inline HRESULT publish(const ComError& e) noexcept {
    RtSetErrorInfo(e.code, Utf8{e.source.data(), static_cast<std::uint32_t>(e.source.size())},
                   Utf8{e.description.data(), static_cast<std::uint32_t>(e.description.size())});
    return e.code;
}

namespace detail {

inline std::string failedWith(HRESULT code) {
    char text[40];
    std::snprintf(text, sizeof text, "failed with 0x%08X", static_cast<unsigned>(code));
    return text;
}

}  // namespace detail

// Runs the body of an entry point. The thread's error information is cleared
// first, so that a failure never carries what an earlier call left; an error
// that escapes becomes the result, published with a source and a description
// (`source` and a text of the code stand in where the error brought none).
// The body returns nothing (success) or a result code. Nothing escapes.
template <class F>
HRESULT guarded(std::string_view source, F&& body) noexcept {
    RtClearErrorInfo();
    auto fail = [&](HRESULT code, std::string_view src, std::string_view text) noexcept {
        try {
            return publish(ComError{code, std::string(src.empty() ? source : src),
                                    text.empty() ? detail::failedWith(code) : std::string(text)});
        } catch (...) {
            RtSetErrorInfo(code, Utf8{source.data(), static_cast<std::uint32_t>(source.size())}, Utf8{nullptr, 0});
            return code;
        }
    };
    try {
        if constexpr (std::is_void_v<decltype(body())>) {
            body();
            return S_OK;
        } else {
            return body();
        }
    } catch (const ComError& e) {
        return fail(e.code, e.source, e.description);
    } catch (const std::bad_alloc&) {
        return fail(E_OUTOFMEMORY, {}, "out of memory");
    } catch (const std::exception& e) {
        return fail(E_FAIL, {}, e.what());
    } catch (...) {
        return fail(E_UNEXPECTED, {}, "unexpected failure");
    }
}

template <class F>
HRESULT guarded(F&& body) noexcept {
    return guarded(std::string_view(), std::forward<F>(body));
}

}  // namespace zeb
