// The layer's machinery, for the files that declare the proxies (not for
// other code): proxy identities, argument kinds and the one forwarding
// routine that every proxied member goes through.
//
// A proxy class is declared once per interface as a list of its members, each
// with the kinds of its parameters (ZEB_LAYER_PROXY below). A kind says how a
// parameter crosses the layer (unwrapped, wrapped on the way back, passed
// through), how it shows in a record line and how it is captured and replayed.
#pragma once

#include <string>
#include <tuple>
#include <utility>

#include "refkernel/layer.h"
#include "refkernel/objects.h"
#include "refkernel/recording.h"
#include "refkernel/transcript.h"

namespace zeb::ref::layer {

// One real object as the component sees it: a reference count shared by its
// proxies (one per interface asked for).
struct Identity {
    Layer* layer = nullptr;
    IUnknown* real = nullptr;  // canonical IUnknown, counted
    std::uint64_t handle = 0;
    std::uint32_t refs = 0;
    std::vector<FacetBase*> facets;  // the first answers for IUnknown
};

struct FacetBase {
    FacetBase(Identity* i, const Guid& g, IUnknown* r) : id(i), iid(g), real(r) {}
    virtual ~FacetBase() { real->Release(); }
    virtual IUnknown* self() = 0;  // the proxy as its interface
    Identity* id;
    Guid iid;
    IUnknown* real;  // the real interface pointer, counted
};

// Implements IUnknown for the proxy of interface I.
template <class I>
class FacetOf : public I, public FacetBase {
public:
    FacetOf(Identity* i, IUnknown* r) : FacetBase(i, iidOf<I>(), r) {}
    HRESULT ZEB_CALL QueryInterface(const Guid& iid, void** out) noexcept override {
        return id->layer->query(*this, iid, out);
    }
    std::uint32_t ZEB_CALL AddRef() noexcept override { return ++id->refs; }
    std::uint32_t ZEB_CALL Release() noexcept override {
        std::uint32_t left = --id->refs;
        if (left == 0) id->layer->release(id);
        return left;
    }
    IUnknown* self() override { return static_cast<I*>(this); }
    I* target() const { return static_cast<I*>(real); }
};

// A call while it is forwarded: its record line and captured arguments.
struct Line {
    const void* self = nullptr;  // the real interface pointer
    bool text = false, keep = false;
    bool null = false;       // an object handed back is withheld (Layer::nullCall)
    std::uint64_t call = 0;  // the call's number in its top-level request
    std::string shown, first, result;
    bool hasFirst = false, hasResult = false;
    std::vector<Arg> args;
    void show(const std::string& s) {
        if (!shown.empty()) shown += ", ";
        shown += s;
    }
    void keepArg(Arg a) { args.push_back(std::move(a)); }
};

inline Arg intArg(std::int64_t v) {
    Arg a;
    a.type = Arg::Int;
    a.i = v;
    return a;
}
inline Arg objArg(std::uint64_t h) {
    Arg a;
    a.type = Arg::Object;
    a.h = h;
    return a;
}

// ---- kinds ---------------------------------------------------------------------

// Parameters that need no translation and show nothing (results).
template <class T>
struct Out {
    using type = T*;
    static constexpr bool kAfter = false;
    struct Slot {
        Slot(Layer&, T* p) : p(p) {}
        T* real() { return p; }
        void pre(Line& l) {
            if (l.keep) l.keepArg({});
        }
        void post(Layer&, Line&, HRESULT) {}
        T* p;
    };
    struct Replay {
        Replay(Replayer&, const Arg&) {}
        T* get() { return &v; }
        void done(Replayer&, const Arg&) {}
        T v{};
    };
};

struct TextOut : Out<BStr> {
    struct Replay {
        Replay(Replayer&, const Arg&) {}
        BStr* get() { return t.put(); }
        void done(Replayer&, const Arg&) {}
        Text t;
    };
};

struct ValueOut : Out<Variant> {
    struct Slot : Out<Variant>::Slot {
        using Out<Variant>::Slot::Slot;
        void post(Layer& L, Line&, HRESULT hr) {
            if (succeeded(hr) && p && p->vt == VT_UNKNOWN && p->punkVal) {
                IUnknown* real = p->punkVal;
                p->punkVal = static_cast<IUnknown*>(L.wrapAs(real, IID_IUnknown));
                real->Release();
            }
        }
    };
    struct Replay {
        Replay(Replayer&, const Arg&) {}
        Variant* get() { return v.put(); }
        void done(Replayer&, const Arg&) {}
        Var v;
    };
};

// A number (or flag) passed by value.
template <class T, bool Flag = false>
struct Num {
    using type = T;
    static constexpr bool kAfter = false;
    static std::string format(T v) {
        if constexpr (Flag)
            return fmtBool(v);
        else
            return fmtArg(v);
    }
    struct Slot {
        Slot(Layer&, T a) : v(a) {}
        T real() { return v; }
        void pre(Line& l) {
            if (l.text) l.show(format(v));
            if (l.keep) {
                Arg a;
                a.type = Arg::Real;
                a.d = static_cast<double>(v);
                l.keepArg(std::move(a));
            }
        }
        void post(Layer&, Line&, HRESULT) {}
        T v;
    };
    struct Replay {
        Replay(Replayer&, const Arg& a) : v(static_cast<T>(a.d)) {}
        T get() { return v; }
        void done(Replayer&, const Arg&) {}
        T v;
    };
};
using I32 = Num<std::int32_t>;
using I16 = Num<std::int16_t>;
using F32 = Num<float>;
using F64 = Num<double>;
using Flag = Num<Bool16, true>;

// A number that a method may keep secret: shown as "****" when the first
// text argument names a secret variable.
template <class T>
struct Secret : Num<T> {
    struct Slot : Num<T>::Slot {
        using Num<T>::Slot::Slot;
        void pre(Line& l) {
            const bool text = l.text;
            if (text) l.show(isSecret(l.first) ? "****" : Num<T>::format(this->v));
            l.text = false;
            Num<T>::Slot::pre(l);
            l.text = text;
        }
    };
};

// A number passed by pointer for the callee to read.
template <class T>
struct InPtr {
    using type = T*;
    static constexpr bool kAfter = false;
    struct Slot {
        Slot(Layer&, T* p) : p(p) {}
        T* real() { return p; }
        void pre(Line& l) {
            if (l.text) l.show(fmtArg(p ? *p : T{}));
            if (l.keep) l.keepArg(p ? intArg(*p) : Arg{});
        }
        void post(Layer&, Line&, HRESULT) {}
        T* p;
    };
    struct Replay {
        Replay(Replayer&, const Arg& a) : v(static_cast<T>(a.i)), null(a.type == Arg::None) {}
        T* get() { return null ? nullptr : &v; }
        void done(Replayer&, const Arg&) {}
        T v;
        bool null;
    };
};

// A result shown after the call (QueryAbort's answer).
struct FlagShown : Out<Bool16> {
    static constexpr bool kAfter = true;
    struct Slot : Out<Bool16>::Slot {
        using Out<Bool16>::Slot::Slot;
        void post(Layer&, Line& l, HRESULT hr) {
            if (l.text && p && succeeded(hr)) l.show(fmtBool(*p));
        }
    };
};

struct TextIn {
    using type = Str;
    static constexpr bool kAfter = false;
    struct Slot {
        Slot(Layer&, Str a) : s(a) {}
        Str real() { return s; }
        void pre(Line& l) {
            if (!l.hasFirst) l.first = utf8Text(s), l.hasFirst = true;
            if (l.text) l.show(fmtArg(s));
            if (l.keep) {
                Arg a;
                a.type = Arg::Text;
                a.s = utf8Text(s);
                l.keepArg(std::move(a));
            }
        }
        void post(Layer&, Line&, HRESULT) {}
        Str s;
    };
    struct Replay {
        Replay(Replayer&, const Arg& a) : s(a.s) {}
        Str get() { return str(s); }
        void done(Replayer&, const Arg&) {}
        const std::string& s;  // the record's, which outlives the replay
    };
};

struct ValueIn {
    using type = const Variant&;
    static constexpr bool kAfter = false;
    struct Slot {
        Slot(Layer& L, const Variant& a) : v(a), handle(0) {
            if (v.vt == VT_UNKNOWN) {
                handle = L.handleOf(a.punkVal);
                v.punkVal = L.unwrapUnknown(a.punkVal);
            }
        }
        const Variant& real() { return v; }
        void pre(Line& l) {
            if (l.text) l.show(fmtArg(v));
            if (!l.keep) return;
            if (v.vt == VT_UNKNOWN) {
                l.keepArg(objArg(handle));
                return;
            }
            Arg a;
            a.type = Arg::Value;
            a.v = Var(v);
            l.keepArg(std::move(a));
        }
        void post(Layer&, Line&, HRESULT) {}
        Variant v;  // borrowed, never cleared
        std::uint64_t handle;
    };
    struct Replay {
        Replay(Replayer& r, const Arg& a) : v(a.v.raw()) {
            if (a.type == Arg::Object) {
                v.vt = VT_UNKNOWN;
                v.punkVal = r.object(a.h);
            }
        }
        const Variant& get() { return v; }
        void done(Replayer&, const Arg&) {}
        Variant v;  // borrowed from the record, never cleared
    };
};

// An object handed to the kernel: unwrapped.
template <class I>
struct ObjIn {
    using type = I*;
    static constexpr bool kAfter = false;
    struct Slot {
        Slot(Layer& L, I* a) : p(L.unwrap(a)), handle(L.handleOf(a)) {}
        I* real() { return p; }
        void pre(Line& l) {
            if (l.text) l.show(tagOf(p));
            if (l.keep) l.keepArg(objArg(handle));
        }
        void post(Layer&, Line&, HRESULT) {}
        I* p;
        std::uint64_t handle;
    };
    struct Replay {
        Replay(Replayer& r, const Arg& a) : p(r.as<I>(a.h)) {}
        I* get() { return p; }
        void done(Replayer&, const Arg&) {}
        I* p;  // held by the replayer for the call
    };
};

// An object passed by reference into the kernel (BindLocals).
template <class I>
struct ObjInOut {
    using type = I**;
    static constexpr bool kAfter = false;
    struct Slot {
        Slot(Layer& L, I** a) : slot(a), p(a ? L.unwrap(*a) : nullptr), handle(a ? L.handleOf(*a) : 0) {}
        I** real() { return slot ? &p : nullptr; }
        void pre(Line& l) {
            if (l.text) l.show(tagOf(p));
            if (l.keep) l.keepArg(objArg(handle));
        }
        void post(Layer&, Line&, HRESULT) {}
        I** slot;
        I* p;
        std::uint64_t handle;
    };
    struct Replay {
        Replay(Replayer& r, const Arg& a) {
            if (IUnknown* o = r.object(a.h)) o->QueryInterface(iidOf<I>(), reinterpret_cast<void**>(p.put()));
            raw = p.get();
        }
        I** get() { return &raw; }
        void done(Replayer&, const Arg&) {}
        Ptr<I> p;
        I* raw;
    };
};

// An object the kernel hands out: wrapped. Shown as " -> result" when
// Result is set.
template <class I, bool Result = false>
struct ObjOut {
    using type = I**;
    static constexpr bool kAfter = Result;
    struct Slot {
        Slot(Layer&, I** a) : out(a) {}
        I** real() { return out ? &tmp : nullptr; }
        void pre(Line& l) {
            at = l.args.size();
            if (l.keep) l.keepArg(objArg(0));
        }
        void post(Layer& L, Line& l, HRESULT hr) {
            if (tmp && succeeded(hr) && L.withhold(l.null, l.call)) {
                tmp->Release();
                tmp = nullptr;
            }
            if (Result && l.text) l.result = tagOf(tmp), l.hasResult = true;
            if (!out) return;
            if (tmp) {
                *out = static_cast<I*>(L.wrapAs(tmp, iidOf<I>()));
                tmp->Release();
            } else if (succeeded(hr)) {
                *out = nullptr;
            }
            if (l.keep && succeeded(hr) && *out) l.args[at].h = L.handleOf(*out);
        }
        I** out;
        I* tmp = nullptr;
        std::size_t at = 0;
    };
    struct Replay {
        Replay(Replayer&, const Arg&) {}
        I** get() { return p.put(); }
        void done(Replayer& r, const Arg& a) {
            if (a.h && p) r.bind(a.h, p.get());
        }
        Ptr<I> p;
    };
};
template <class I>
using ObjResult = ObjOut<I, true>;

// ---- replay of one member ---------------------------------------------------------

template <auto Fn, class I, class... K, std::size_t... N>
HRESULT replayWith(Replayer& r, I* self, const std::vector<Arg>& a, std::index_sequence<N...>) {
    std::tuple<typename K::Replay...> slots{typename K::Replay(r, a[N])...};
    HRESULT hr = (self->*Fn)(std::get<N>(slots).get()...);
    (std::get<N>(slots).done(r, a[N]), ...);
    return hr;
}

template <auto Fn, class I, class... K>
HRESULT replayCall(Replayer& r, std::uint64_t handle, const std::vector<Arg>& a) {
    I* self = r.as<I>(handle);  // held by the replayer for the call
    if (!self) return publish(ComError{E_UNEXPECTED, "Kernel.Replay", "the recorded object is not there"});
    if (a.size() != sizeof...(K)) return publish(ComError{E_UNEXPECTED, "Kernel.Replay", "arguments do not match"});
    return replayWith<Fn, I, K...>(r, self, a, std::index_sequence_for<K...>{});
}

// A proxy of interface I: FacetOf<I> plus the members of its list.
template <class I>
class Facet;

// Creates the proxy of interface iid for an identity (nullptr when the layer
// has no proxy for that interface).
FacetBase* makeFacet(Identity* id, const Guid& iid, IUnknown* real);

}  // namespace zeb::ref::layer

namespace zeb::ref {

template <auto Fn, class I, class... K>
HRESULT Layer::forward(layer::FacetBase& facet, const char* member, typename K::type... a) {
    const Admit admitted = admit(member);
    if (admitted == Admit::Fail) return E_FAIL;
    I* real = static_cast<I*>(facet.real);
    layer::Line line;
    line.null = admitted == Admit::Null;
    line.call = calls_;
    line.self = real;
    line.text = recorder_.enabled();
    line.keep = capture_ != nullptr;
    std::tuple<typename K::Slot...> slots{typename K::Slot(*this, a)...};
    std::apply([&](auto&... s) { (s.pre(line), ...); }, slots);
    constexpr bool after = (K::kAfter || ... || false);
    if (line.text && !after) addLine(line, tagOf(real), member);
    std::size_t at = 0;
    if (line.keep) {
        auto& events = capturing()->events();
        at = events.size();
        Event e;
        e.type = Event::Call;
        e.self = facet.id->handle;
        e.fn = &layer::replayCall<Fn, I, K...>;
        if (const Base* b = baseOf(real)) {
            e.cls = b->className();
            e.label = b->tagName();
        } else {
            e.cls = "foreign";
        }
        e.member = member;
        events.push_back(std::move(e));
    }
    HRESULT hr = std::apply([&](auto&... s) { return (real->*Fn)(s.real()...); }, slots);
    std::apply([&](auto&... s) { (s.post(*this, line, hr), ...); }, slots);
    if (line.text && after) addLine(line, tagOf(real), member);
    if (line.keep) {
        Event& e = capturing()->events()[at];
        e.args = std::move(line.args);
        e.hr = hr;
    }
    return hr;
}

}  // namespace zeb::ref

// Members of a proxy, by number of parameters.
#define ZEB_LAYER_M0(Name) \
    HRESULT ZEB_CALL Name() noexcept override { return id->layer->forward<&Iface::Name, Iface>(*this, #Name); }
#define ZEB_LAYER_M1(Name, A)                                               \
    HRESULT ZEB_CALL Name(typename A::type a) noexcept override {           \
        return id->layer->forward<&Iface::Name, Iface, A>(*this, #Name, a); \
    }
#define ZEB_LAYER_M2(Name, A, B)                                                      \
    HRESULT ZEB_CALL Name(typename A::type a, typename B::type b) noexcept override { \
        return id->layer->forward<&Iface::Name, Iface, A, B>(*this, #Name, a, b);     \
    }
#define ZEB_LAYER_M3(Name, A, B, C)                                                                       \
    HRESULT ZEB_CALL Name(typename A::type a, typename B::type b, typename C::type c) noexcept override { \
        return id->layer->forward<&Iface::Name, Iface, A, B, C>(*this, #Name, a, b, c);                   \
    }
#define ZEB_LAYER_M4(Name, A, B, C, D)                                                        \
    HRESULT ZEB_CALL Name(typename A::type a, typename B::type b, typename C::type c,         \
                          typename D::type d) noexcept override {                             \
        return id->layer->forward<&Iface::Name, Iface, A, B, C, D>(*this, #Name, a, b, c, d); \
    }

// Declares the proxy of interface I from its member list
// LIST(M0, M1, M2, M3, M4).
#define ZEB_LAYER_PROXY(I, LIST)                                                   \
    template <>                                                                    \
    class Facet<I> final : public FacetOf<I> {                                     \
    public:                                                                        \
        using Iface = I;                                                           \
        using FacetOf<I>::FacetOf;                                                 \
        LIST(ZEB_LAYER_M0, ZEB_LAYER_M1, ZEB_LAYER_M2, ZEB_LAYER_M3, ZEB_LAYER_M4) \
    };                                                                             \
    FacetBase* make_##I(Identity* id, IUnknown* real) { return new Facet<I>(id, real); }
