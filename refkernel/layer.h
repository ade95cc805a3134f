// An interposition layer between the reference kernel and the component.
//
// While a layer is installed, the component never holds one of the kernel's
// objects itself: every object that the kernel hands to it (the kernel and
// model objects of a request, the request's item object, whatever a call
// returns, and the objects the component creates through the kernel's
// classes) reaches it as a proxy that implements the same interface and
// forwards each call to the real object. Objects the component hands back
// (arguments, the request's result) are unwrapped first, so the kernel only
// ever sees its own objects. One proxy identity per real object: asking any
// proxy of it for IUnknown gives the same pointer while it is held.
//
// What the layer does with the calls that pass:
// - recording: one readable line per call (recorder());
// - capture: a structured record that can be replayed without the
//   component (refkernel/recording.h);
// - fault injection: failCall(n) makes the n-th call of the next top-level
//   request fail with E_FAIL and error information, its out-parameters
//   untouched; nullCall(n) instead lets the n-th call run and, when it hands
//   back an object, hands back nothing in its place with success;
// - reference audit: held() counts the objects the component holds now;
//   leaks() lists what it still held when a top-level request returned.
//
// A kernel has no layer unless one is installed (ReferenceKernel::useLayer).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "kernel/impl.h"
#include "kernel/interfaces.h"
#include "refkernel/recorder.h"

namespace zeb::ref {

class ReferenceKernel;
class Recording;

namespace layer {
struct Identity;
struct FacetBase;
struct Line;
class ModelProxy;
}  // namespace layer

class Layer {
public:
    explicit Layer(ReferenceKernel& owner);
    ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    // The component as the kernel calls it through this layer.
    IDDDataModel* front();

    // Readable lines of every call (off until enabled).
    Recorder& recorder() { return recorder_; }
    // Structured capture into rec (nullptr stops it).
    void capture(Recording* rec) { capture_ = rec; }

    // Fault injection: the n-th kernel call (counted from 1) of each top-level
    // request fails; 0 turns it off. calls() is the number of kernel calls of
    // the last top-level request (the one running, while it runs).
    void failCall(std::uint64_t n) { failAt_ = n, nullAt_ = 0, objectCalls_.clear(); }
    // The n-th kernel call (counted from 1) of each top-level request that
    // hands back an object succeeds with none; 0 turns it off. faultHit()
    // tells whether that call handed back an object that was withheld.
    void nullCall(std::uint64_t n) { nullAt_ = n, failAt_ = 0, objectCalls_.clear(); }
    std::uint64_t calls() const { return calls_; }
    bool faultHit() const { return faultHit_; }
    // The numbers (within their top-level request) of the calls that handed
    // back an object since failCall or nullCall was last set: the calls that
    // nullCall can hit.
    const std::set<std::uint64_t>& objectCalls() const { return objectCalls_; }

    // Reference audit.
    std::size_t held() const { return identities_.size(); }
    std::vector<std::string> heldTags() const;
    const std::vector<std::string>& leaks() const { return leaks_; }
    void clearLeaks() { leaks_.clear(); }

    // A proxy for a kernel object, as the component would receive it.
    template <class I>
    Ptr<I> wrap(I* real) {
        return Ptr<I>(static_cast<I*>(wrapAs(real, iidOf<I>())), false);
    }

    // ---- used by the proxies --------------------------------------------------

    // A new counted proxy reference for real seen as iid (nullptr for
    // nullptr); no reference of real is taken from the caller.
    void* wrapAs(IUnknown* real, const Guid& iid);
    // The real object behind a proxy (the pointer itself if it is none).
    IUnknown* unwrapUnknown(IUnknown* p) const;
    template <class I>
    I* unwrap(I* p) const {
        return static_cast<I*>(unwrapUnknown(p));
    }
    // The capture handle of a proxy (0 for anything else).
    std::uint64_t handleOf(const void* p) const;
    // A creation through the kernel's classes while the layer is installed.
    HRESULT created(IUnknown* real, const Guid& clsid, const Guid& iid, void** out);

    template <auto Fn, class I, class... K>
    HRESULT forward(layer::FacetBase& facet, const char* member, typename K::type... a);

    // Identity bookkeeping.
    void release(layer::Identity* id);
    HRESULT query(layer::FacetBase& facet, const Guid& iid, void** out);

    ReferenceKernel& owner() { return owner_; }
    Recording* capturing() const { return capture_; }
    // Whether the object that call number `call` hands back is to be
    // withheld; counts the hit.
    bool withhold(bool nulled, std::uint64_t call) {
        objectCalls_.insert(call);
        if (nulled) faultHit_ = true;
        return nulled;
    }
    // Request nesting (the model proxy).
    void beginRequest();
    void endRequest(const std::string& what);
    int depth() const { return depth_; }

private:
    enum class Admit { Run, Fail, Null };
    Admit admit(const char* member);
    void addLine(const layer::Line& line, const std::string& tag, const char* member);

    ReferenceKernel& owner_;
    Recorder recorder_;
    Recording* capture_ = nullptr;
    Ptr<IDDDataModel> front_;
    std::map<IUnknown*, layer::Identity*> identities_;
    std::unordered_map<const void*, layer::FacetBase*> facets_;
    std::uint64_t nextHandle_ = 0;
    std::uint64_t calls_ = 0, failAt_ = 0, nullAt_ = 0;
    bool faultHit_ = false;
    std::set<std::uint64_t> objectCalls_;
    int depth_ = 0;
    std::vector<std::string> leaks_;
};

}  // namespace zeb::ref
