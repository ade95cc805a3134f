/*
 * Hosts a component: keeps the items it registers, resolves its references to them and has it
 * compute their attributes. registerAll() fills the item table that loadVariables() and the
 * Resolve methods look into, so it comes first. Computations go through run(), which collects
 * result, error and messages; while one runs, the component may call back into a Resolve method,
 * which can start a nested run. Arrays and collections computed on the way are shared until the
 * outermost run ends, and arrays may be kept longer while the values they were computed from hold.
 */
#include "refkernel/kernel.h"

#include "refkernel/method_context.h"

namespace zeb::ref {

namespace {

// For entry points that report an error outside guarded().
HRESULT fail(HRESULT code, const char* source, std::string text) {
    return publish(ComError{code, source, std::move(text)});
}

// The caller receives a reference of its own. A null p is no error: it gives S_OK with a null
// result, which is how the lookups say "not found".
template <class I>
HRESULT giveOut(I* p, I** out) {
    if (!out) return E_POINTER;
    *out = p;
    if (p) p->AddRef();
    return S_OK;
}

const char* kindName(std::int32_t kind) {
    switch (kind) {
        case kKindVariable:
            return "variable";
        case kKindCommand:
            return "command";
        case kKindMenu:
            return "menu";
        case kKindEditDisplay:
            return "edit display";
        case kKindMethod:
            return "method";
        case kKindRelation:
            return "refresh relation";
        case kKindArray:
            return "item array";
        case kKindCollection:
            return "collection";
        default:
            return "item";
    }
}

}  // namespace

// ---- item table and messages ------------------------------------------------------

HRESULT ItemTable::Add(IDDItem* item) noexcept {
    return guarded([&] {
        if (!item) throw ComError{E_POINTER, "Kernel.Items", "no item to add"};
        Ptr<IDDItemRef> ref;
        ck(item->get_Ref(ref.put()));
        RefKey key = keyOf(ref.get());
        // Name and kind together make the key, so a variable and a menu may share a name, but a
        // second variable of that name is refused.
        if (index_.count(key)) throw ComError{E_INVALIDARG, "Kernel.Items", "item registered twice: " + key.name};
        // The table keeps the kernel's own object, also when the item comes
        // as a proxy of the layer (a component called past the layer's front
        // while the layer is installed): a proxy lives no longer than its layer.
        if (ctx_->layer) item = ctx_->layer->unwrap(item);
        // Taken before the append, when the size is still the position the new item will get.
        index_[key] = items_.size();
        items_.emplace_back(key, Ptr<IDDItem>(item));
    });
}

// The pointer is borrowed from the table and gains no reference; it is good only while the item
// stays registered.
IDDItem* ItemTable::find(const RefKey& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : items_[it->second].second.get();
}

bool ItemTable::remove(const RefKey& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return false;
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(it->second));
    // Erasing moves every later item down one place, so the positions are counted again: with A,
    // B, C at 0, 1, 2, removing B puts C at 1. The order of registration is kept.
    index_.clear();
    for (std::size_t i = 0; i < items_.size(); ++i) index_[items_[i].first] = i;
    return true;
}

// An unknown item gives S_OK and null here, where ResolveVariable() and ResolveMethod() fail with
// ZEB_E_NOTFOUND.
HRESULT ItemTable::Lookup(IDDItemRef* ref, IDDItem** out) noexcept {
    return guarded([&] {
        IDDItem* item = find(keyOf(ref));
        ck(giveOut(item, out));
    });
}

HRESULT MessageList::Add(Str text) noexcept {
    // Texts are only appended, which lets run() cut out those of one call by position.
    return guarded([&] { texts_.push_back(utf8Text(text)); });
}

HRESULT ModelHost::get_Items(IDDItemTable** out) noexcept { return giveOut<IDDItemTable>(items_.get(), out); }

HRESULT ModelHost::get_Messages(IDDMessageList** out) noexcept { return giveOut<IDDMessageList>(messages_.get(), out); }

HRESULT ModelHost::MethodContext(IUnknown*, Str name, IDDMethodContext** out) noexcept {
    if (!out) return E_POINTER;
    *out = nullptr;
    // A method context is tied to the method run in progress, so without one there is nothing to
    // build it on.
    if (!ctx_->run) return fail(E_UNEXPECTED, "Kernel.MethodContext", "no method is running");
    return guarded([&] {
        Ptr<ref::MethodContext> context = make<ref::MethodContext>(ctx_, ctx_->run, utf8Text(name));
        *out = context.detach();
    });
}

// ---- resolution -------------------------------------------------------------------

HRESULT Kernel::ResolveVariable(IDDItemRef* ref, IDDVariable** out) noexcept {
    return guarded([&] {
        RefKey key = keyOf(ref);
        // Only the name of the reference counts; its own kind is replaced by the variable kind.
        // The result is the registered object itself, not a newly computed one.
        IDDItem* item = owner_->items().find(RefKey{key.name, kKindVariable});
        if (!item) throw ComError{ZEB_E_NOTFOUND, "Kernel.ResolveVariable", "no variable named " + key.name};
        Ptr<IDDVariable> v;
        ck(item->get_AsVariable(v.put()));
        *out = v.detach();
    });
}

HRESULT Kernel::ResolveArray(IDDItemRef* ref, IDDItemArray** out) noexcept {
    return guarded([&] {
        RefKey key = keyOf(ref);
        // Gives the array as computed for the present values, not the registered item, whose
        // elements may be out of date.
        Ptr<IDDItemArray> array = owner_->arrayForRequest(key.name);
        *out = array.detach();
    });
}

HRESULT Kernel::ResolveCollection(IDDItemRef* ref, IDDItemCollection** out) noexcept {
    return guarded([&] {
        RefKey key = keyOf(ref);
        // As with arrays, the collection is the one computed for this request.
        Ptr<IDDItemCollection> c = owner_->collectionForRequest(key.name);
        *out = c.detach();
    });
}

namespace {

// The name of an item seen through its own interface.
template <class I>
std::string nameOf(I* item, const char* what) {
    if (!item) throw ComError{E_POINTER, "Kernel.Resolve", std::string("no ") + what};
    Ptr<IDDItemRef> ref;
    ck(item->get_Ref(ref.put()));
    return keyOf(ref.get()).name;
}

}  // namespace

// Finds the item that an array element points to. An index without an element, an element without
// a reference and a reference to an unregistered item all give S_OK with null.
HRESULT Kernel::ResolveElement(IDDItemArray* array, const Variant& index, IDDItem** out) noexcept {
    return guarded([&] {
        if (!out) throw ComError{E_POINTER, "Kernel.ResolveElement", "no result slot"};
        *out = nullptr;
        std::string name;
        { name = nameOf(array, "item array"); }
        // The array passed in serves only for its name; the elements are read from the one
        // computed for this request, so an old array object still resolves against current values.
        Ptr<IDDItemArray> current = owner_->arrayForRequest(name);
        IDDItem* found = nullptr;
        {
            Var wanted(index);
            Ptr<IDDArrayElementList> list;
            ck(current->get_Elements(list.put()));
            std::int32_t count = 0;
            if (list) ck(list->get_Count(&count));
            for (std::int32_t i = 0; i < count; ++i) {
                Ptr<IDDArrayElement> e;
                ck(list->get_Item(i, e.put()));
                std::int16_t at = 0;
                ck(e->get_Index(&at));
                // A comparison that cannot be decided counts as no match. The first match ends the
                // search: of elements 0, 2, 2 the index 2 picks the second.
                if (equal(Var::i2(at), wanted) != Tri::True) continue;
                Ptr<IDDItemRef> target;
                ck(e->get_Ref(target.put()));
                if (target) found = owner_->items().find(keyOf(target.get()));
                break;
            }
        }
        ck(giveOut(found, out));
    });
}

// The counterpart of ResolveElement() for collections: the object passed gives the name, the
// current collection gives the members, and the first member of that name wins. No match is S_OK
// with null.
HRESULT Kernel::ResolveMember(IDDItemCollection* collection, Str name, IDDItem** out) noexcept {
    return guarded([&] {
        if (!out) throw ComError{E_POINTER, "Kernel.ResolveMember", "no result slot"};
        *out = nullptr;
        std::string collectionName;
        { collectionName = nameOf(collection, "collection"); }
        Ptr<IDDItemCollection> current = owner_->collectionForRequest(collectionName);
        IDDItem* found = nullptr;
        {
            Ptr<IDDMemberList> list;
            ck(current->get_Members(list.put()));
            std::int32_t count = 0;
            if (list) ck(list->get_Count(&count));
            for (std::int32_t i = 0; i < count; ++i) {
                Ptr<IDDMember> m;
                ck(list->get_Item(i, m.put()));
                Text memberName;
                ck(m->get_Name(memberName.put()));
                if (memberName.str() != utf8Text(name)) continue;
                Ptr<IDDItemRef> target;
                ck(m->get_Ref(target.put()));
                if (target) found = owner_->items().find(keyOf(target.get()));
                break;
            }
        }
        ck(giveOut(found, out));
    });
}

HRESULT Kernel::ResolveMethod(IDDItemRef* ref, IDDMethod** out) noexcept {
    return guarded([&] {
        RefKey key = keyOf(ref);
        IDDItem* item = owner_->items().find(RefKey{key.name, kKindMethod});
        if (!item) throw ComError{ZEB_E_NOTFOUND, "Kernel.ResolveMethod", "no method named " + key.name};
        Ptr<IDDMethod> m;
        ck(item->get_AsMethod(m.put()));
        *out = m.detach();
    });
}

// ---- the kernel ---------------------------------------------------------------------

ReferenceKernel::ReferenceKernel() {
    // Set before the objects below are made, as they all share this context.
    ctx_.values = &values_;
    classes_ = std::make_unique<ClassRegistration>(&ctx_);
    items_ = make<ItemTable>(&ctx_);
    messages_ = make<MessageList>(&ctx_);
    // The host hands the component the same table and message list that the kernel reads, so what
    // the component adds is seen here at once.
    host_ = make<ModelHost>(&ctx_, items_.get(), messages_.get());
    kernel_ = make<Kernel>(&ctx_, this);
    commandList_ = make<ItemRefList>(&ctx_);
    commandList_->setLabelName("CommandList");
    relationList_ = make<ItemRefList>(&ctx_);
    relationList_->setLabelName("RelationList");
}

ReferenceKernel::~ReferenceKernel() {
    // Everything this kernel and the component hold goes while the layer
    // still lives, so that proxies among it are released, not left dangling;
    // the layer then lets go of what is left.
    arrays_.clear();
    collections_.clear();
    model_.reset();
    items_->clear();
    commandList_.reset();
    relationList_.reset();
    // Cleared first, so that nothing running while the layer is destroyed finds it through the
    // context.
    ctx_.layer = nullptr;
    layer_.reset();
}

void ReferenceKernel::registerAll() {
    if (!model_) throw ComError{E_UNEXPECTED, "Kernel", "no component attached"};
    kept_.clear();  // computed against the items registered before
    IDDModelHost* h = host_.get();
    IDDItemRefList* c = commandList_.get();
    IDDItemRefList* r = relationList_.get();
    ActiveContext active(&ctx_);
// Makes one call for each entry of the list, in its order. The first failure throws and leaves the
// items registered so far in the table; Add() would refuse those on a second round.
#define ZEB_CALL_INIT(Member) ck(model()->Member(h, c, r));
    ZEB_DATA_MODEL_INITS(ZEB_CALL_INIT)
#undef ZEB_CALL_INIT
}

void ReferenceKernel::loadVariables() {
    // The names are copied first, because computing calls into the component, which may add items
    // and so invalidate a walk over the table.
    std::vector<std::string> names;
    for (auto& [key, item] : items_->items())
        if (key.kind == kKindVariable) names.push_back(key.name);
    for (auto& name : names) {
        // Passing the registered object has the attributes computed on it rather than on a fresh
        // one. The first failure ends the loading.
        Outcome o = computeAttrs(kKindVariable, name, registered(kKindVariable, name));
        if (failed(o.hr)) throw o.error;
    }
}

Ptr<IUnknown> ReferenceKernel::freshObject(std::int32_t kind, const std::string& name) {
    Ptr<IUnknown> obj;
    // The object gets its name and kind before the component sees it.
    auto named = [&](auto p) {
        auto ref = make<ItemRef>(&ctx_);
        ref->init(name, kind);
        p->setRef(ref.get());
        obj = Ptr<IUnknown>(p->primary());
    };
    switch (kind) {
        case kKindVariable:
            named(make<Variable>(&ctx_));
            break;
        case kKindCommand:
            named(make<HartCommand>(&ctx_));
            break;
        case kKindMenu:
            named(make<Menu>(&ctx_));
            break;
        case kKindMethod:
            named(make<Method>(&ctx_));
            break;
        case kKindRelation:
            named(make<RefreshRelation>(&ctx_));
            break;
        case kKindArray:
            named(make<ItemArray>(&ctx_));
            break;
        case kKindCollection:
            named(make<ItemCollection>(&ctx_));
            break;
        // Edit displays end up here too: computeAttrs() can compute one only on an object that its
        // caller supplies.
        default:
            throw ComError{E_INVALIDARG, "Kernel", std::string("no objects of kind ") + kindName(kind)};
    }
    return obj;
}

// An item that is not registered gives an empty pointer, for which computeAttrs() makes a fresh
// object.
Ptr<IUnknown> ReferenceKernel::registered(std::int32_t kind, const std::string& name) {
    IDDItem* item = items_->find(RefKey{name, kind});
    if (!item) return {};
    Ptr<IUnknown> out;
    item->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(out.put()));
    return out;
}

// Runs one call into the component and gathers what came of it. Calls nest when the component
// resolves something on the way; depth_ tells the outermost, which alone empties the request's
// caches, before and after.
template <class F>
Outcome ReferenceKernel::run(F&& call) {
    Outcome out;
    ActiveContext active(&ctx_);
    if (depth_++ == 0) {
        arrays_.clear();
        collections_.clear();
    }
    // Marks where this call's messages begin: with 3 texts before and 5 after, the outcome gets
    // the last 2. Messages of a nested run lie in the outer range as well, so both outcomes carry
    // them.
    std::size_t before = messages_->texts().size();
    // Error details left by an earlier call would otherwise be taken for this one's.
    RtClearErrorInfo();
    out.hr = call(out);
    if (failed(out.hr)) out.error = takeError(out.hr);
    auto& texts = messages_->texts();
    out.messages.assign(texts.begin() + static_cast<std::ptrdiff_t>(before), texts.end());
    if (--depth_ == 0) {
        arrays_.clear();
        collections_.clear();
    }
    return out;
}

Outcome ReferenceKernel::computeAttrs(std::int32_t kind, const std::string& name, Ptr<IUnknown> obj) {
    if (!model_) throw ComError{E_UNEXPECTED, "Kernel", "no component attached"};
    if (!obj) obj = freshObject(kind, name);
    return run([&](Outcome& out) {
        // The slot goes both ways: the component gets our reference in `raw` and may put another
        // object there.
        IUnknown* raw = obj.detach();
        Str n = str(name);
        IDDKernel* k = kernel_.get();
        IDDModelHost* h = host_.get();
        // Stands when the kind has no call of its own.
        HRESULT hr = E_INVALIDARG;
        switch (kind) {
            case kKindVariable:
                hr = model()->ComputeVarAttrs(k, h, n, &raw);
                break;
            case kKindCommand:
                hr = model()->ComputeCmdAttrs(k, h, n, &raw);
                break;
            case kKindMenu:
                hr = model()->ComputeMenuAttrs(k, h, n, &raw);
                break;
            case kKindMethod:
                hr = model()->ComputeMethodAttrs(k, h, n, &raw);
                break;
            case kKindRelation:
                hr = model()->ComputeRefreshSpecifier(k, h, n, &raw);
                break;
            case kKindArray:
                hr = model()->ComputeArrayAttrs(k, h, n, &raw);
                break;
            case kKindCollection:
                hr = model()->ComputeCollectionAttrs(k, h, n, &raw);
                break;
            case kKindEditDisplay:
                hr = model()->ComputeEditDisplayAttrs(k, h, n, &raw);
                break;
            default:
                break;
        }
        // Takes over the reference in the slot without adding one, whether or not the component
        // replaced the object. This happens on failure too, so nothing leaks.
        out.object = Ptr<IUnknown>(raw, false);
        return hr;
    });
}

// Asks only whether the variable is valid; the answer lands in out.valid. Unlike computeAttrs(),
// it makes no fresh object, so without obj the slot goes out null.
Outcome ReferenceKernel::computeVarValidity(const std::string& name, Ptr<IUnknown> obj) {
    return run([&](Outcome& out) {
        IUnknown* raw = obj.detach();
        HRESULT hr = model()->ComputeVarValidity(kernel_.get(), host_.get(), str(name), &raw, &out.valid);
        out.object = Ptr<IUnknown>(raw, false);
        return hr;
    });
}

Outcome ReferenceKernel::computeMethodValidity(const std::string& name, Ptr<IUnknown> obj) {
    return run([&](Outcome& out) {
        IUnknown* raw = obj.detach();
        HRESULT hr = model()->ComputeMethodValidity(kernel_.get(), host_.get(), str(name), &raw, &out.valid);
        out.object = Ptr<IUnknown>(raw, false);
        return hr;
    });
}

// Looks in three places, cheapest first: the arrays of this request, a kept array whose recorded
// reads still hold, then a new computation.
Ptr<IDDItemArray> ReferenceKernel::arrayForRequest(const std::string& name) {
    if (auto it = arrays_.find(name); it != arrays_.end()) return it->second;
    if (!items_->find(RefKey{name, kKindArray}))
        throw ComError{ZEB_E_NOTFOUND, "Kernel.ResolveArray", "no item array named " + name};
    if (auto it = kept_.find(name); it != kept_.end() && it->second.reads.hold(values_)) {
        // Passes the kept array's reads on as if they had just been made, so that an enclosing
        // computation being noted also depends on them.
        values_.noted(it->second.reads);
        // Shared only inside a run, whose end empties the cache; outside one, nothing would clear
        // it before the next request.
        if (depth_ > 0) arrays_[name] = it->second.array;
        return it->second.array;
    }
    Reads reads;
    Outcome o;
    {
        // Records which values the component reads while it computes, and only then; the scope
        // ends before the result is looked at.
        Values::Noting noting(values_, reads);
        o = computeAttrs(kKindArray, name);
    }
    if (failed(o.hr)) throw o.error;
    Ptr<IDDItemArray> array = o.object.as<IDDItemArray>();
    if (depth_ > 0) arrays_[name] = array;
    // An array whose computation left a message is computed each time, so
    // that the message is given each time.
    if (cycles_ > 0 && o.messages.empty() && array) kept_[name] = Kept{array, std::move(reads)};
    return array;
}

// Strict about types: equal numbers held in different types are not the same. Two empties match,
// and so do two nulls.
bool sameValue(const Var& a, const Var& b) {
    if (a.type() != b.type()) return false;
    if (a.isEmpty() || a.isNull()) return true;
    if (a.isText()) return a.textView() == b.textView();
    // Any other type counts as changed, even against an identical value.
    if (!a.isNumeric()) return false;
    const auto x = a.number(), y = b.number();
    return x && y && *x == *y;
}

// Like arrayForRequest() but without the longer keeping: a collection is computed again for each
// outermost run, and at most once within it if that succeeds.
Ptr<IDDItemCollection> ReferenceKernel::collectionForRequest(const std::string& name) {
    if (auto it = collections_.find(name); it != collections_.end()) return it->second;
    if (!items_->find(RefKey{name, kKindCollection}))
        throw ComError{ZEB_E_NOTFOUND, "Kernel.ResolveCollection", "no collection named " + name};
    Outcome o = computeAttrs(kKindCollection, name);
    if (failed(o.hr)) throw o.error;
    Ptr<IDDItemCollection> c = o.object.as<IDDItemCollection>();
    if (depth_ > 0) collections_[name] = c;
    return c;
}

}  // namespace zeb::ref

namespace zeb::ref {

// Installs the layer at the first call and returns the same one afterwards. From then on model()
// routes calls through its front, and Add() unwraps proxies, which is why the context learns of it
// too.
Layer& ReferenceKernel::useLayer() {
    if (!layer_) {
        layer_ = std::make_unique<Layer>(*this);
        ctx_.layer = layer_.get();
    }
    return *layer_;
}

// Calls into the component go through here rather than model_, or they would bypass an installed
// layer. Null without a component, even when a layer exists.
IDDDataModel* ReferenceKernel::model() const {
    if (!model_) return nullptr;
    return layer_ ? layer_->front() : model_.get();
}

}  // namespace zeb::ref
