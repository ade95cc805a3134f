// Reference counting and interface lookup for objects that implement one or
// more interfaces of the contract. Used by both sides of the boundary.
#pragma once

#include <atomic>
#include <new>
#include <type_traits>

#include "kernel/com.h"

namespace zeb {

namespace detail {

template <class Self, class I, class... Rest>
bool findInterface(Self* self, const Guid& iid, void** out) {
    if (iid == iidOf<I>()) {
        *out = static_cast<I*>(self);
        return true;
    }
    if constexpr (sizeof...(Rest) > 0) return findInterface<Self, Rest...>(self, iid, out);
    return false;
}

}  // namespace detail

// Derive as `class X : public Object<X, IFoo, IBar>`. The first interface
// answers for IUnknown. Objects are created with makeObject and die when the
// last reference goes.
template <class Derived, class First, class... Rest>
class Object : public First, public Rest... {
public:
    HRESULT ZEB_CALL QueryInterface(const Guid& iid, void** out) noexcept override {
        if (!out) return E_POINTER;
        *out = nullptr;
        auto* self = static_cast<Derived*>(this);
        if (iid == IID_IUnknown) {
            *out = static_cast<First*>(self);
        } else if (!detail::findInterface<Derived, First, Rest...>(self, iid, out)) {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    std::uint32_t ZEB_CALL AddRef() noexcept override { return ++refs_; }
    std::uint32_t ZEB_CALL Release() noexcept override {
        std::uint32_t left = --refs_;
        if (left == 0) delete static_cast<Derived*>(this);
        return left;
    }

    // The object as its first interface (no new reference).
    First* primary() { return static_cast<First*>(static_cast<Derived*>(this)); }

protected:
    Object() = default;
    virtual ~Object() = default;

private:
    std::atomic<std::uint32_t> refs_{0};
};

// Creates an object and hands back the first counted reference.
template <class T, class... Args>
Ptr<T> makeObject(Args&&... args) {
    return Ptr<T>(new T(std::forward<Args>(args)...));
}

}  // namespace zeb
