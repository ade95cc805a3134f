// C++ conveniences over the binary contract: counted pointers, owned texts,
// and the error that a failed call turns into inside one side of the boundary.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "kernel/error.h"
#include "kernel/ids.h"
#include "kernel/platform.h"
#include "kernel/text.h"

namespace zeb {

#if !defined(_WIN32)
// The bytes of a text passed into a call; a null pointer with a length is
// an invalid argument.
inline std::string_view view(Str s) { return TextIn(s).view(); }
#endif

// Takes the error information that the failing side left on this thread for
// this failure (information left with another code is not this failure's).
ComError takeError(HRESULT hr);

inline void ck(HRESULT hr) {
    if (failed(hr)) throw takeError(hr);
}

template <class T>
class Ptr;

// Every kernel call that hands back an object is checked with ckObj: a failed
// call throws as ck does, and a call that succeeds without an object throws
// ZEB_E_NOOBJECT naming what was asked for. Where nothing is a valid answer
// (an element or member not found), the caller checks the result itself.
inline ComError noObject(const char* what) { return ComError{ZEB_E_NOOBJECT, what, "object variable not set"}; }
template <class I>
I* ckObj(HRESULT hr, const Ptr<I>& out, const char* what) {
    ck(hr);
    if (!out) throw noObject(what);
    return out.get();
}

template <class T>
class Ptr {
public:
    Ptr() = default;
    Ptr(std::nullptr_t) {}
    explicit Ptr(T* p, bool addRef = true) : p_(p) {
        if (p_ && addRef) p_->AddRef();
    }
    Ptr(const Ptr& o) : p_(o.p_) {
        if (p_) p_->AddRef();
    }
    Ptr(Ptr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ~Ptr() { reset(); }
    Ptr& operator=(Ptr o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    void reset() {
        if (p_) std::exchange(p_, nullptr)->Release();
    }
    // From a pointer to a derived type.
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*> && !std::is_same_v<U, T>>>
    Ptr(const Ptr<U>& o) : Ptr(static_cast<T*>(o.get())) {}

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For out-parameters: releases what is held and hands out the slot.
    T** put() {
        reset();
        return &p_;
    }
    T* detach() { return std::exchange(p_, nullptr); }

    // The object as interface U; an object of another kind fails with
    // E_NOINTERFACE, naming the interface it lacks.
    template <class U>
    Ptr<U> as() const {
        Ptr<U> out;
        if (!p_) return out;
        if (HRESULT hr = p_->QueryInterface(iidOf<U>(), reinterpret_cast<void**>(out.put())); failed(hr)) {
            ComError e = takeError(hr);
            if (e.description.empty()) e.description = std::string("the object is not an ") + InterfaceId<U>::name;
            throw e;
        }
        if (!out) throw noObject(InterfaceId<U>::name);
        return out;
    }
    // Like as(), but an object without the interface gives an empty pointer.
    template <class U>
    Ptr<U> tryAs() const {
        Ptr<U> out;
        if (p_ && failed(p_->QueryInterface(iidOf<U>(), reinterpret_cast<void**>(out.put())))) out.reset();
        return out;
    }

private:
    T* p_ = nullptr;
};

// Creates an instance of the kernel's class for interface I.
template <class I>
Ptr<I> create() {
    Ptr<I> out;
    ckObj(RtCreateInstance(KernelClassOf<I>::value, iidOf<I>(), reinterpret_cast<void**>(out.put())), out,
          InterfaceId<I>::name);
    return out;
}

}  // namespace zeb
