// The reference kernel: holds the item table, the command and relation lists,
// the values of variables and the message list, resolves items for the
// component, and drives the component's requests.
//
// Resolution policy. Whenever the component resolves an item array or a
// collection, the kernel asks the component for that item's current
// attributes (ComputeArrayAttrs / ComputeCollectionAttrs) on a fresh object,
// at most once per outer request: the first time the item is needed in that
// request. Messages that such a nested request adds belong to the outer
// request. ResolveElement and ResolveMember answer with the registered item
// that the element's or member's reference names, or with nothing.
//
// Registered variables. After registration the kernel computes the attributes
// of every registered variable into its registered object, in registration
// order (loadVariables); that is the type a component reads when it copies
// rows from a code-table variable.
//
// Threads. Like the component's classes, the kernel is apartment-threaded: it
// is made, called and destroyed on one thread, in whose apartment it
// registers its classes. A process may hold several kernels, each on its own
// thread with its own component objects; and where two share a thread, the
// objects that the component creates during one kernel's request belong to
// that kernel.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "refkernel/layer.h"
#include "refkernel/objects.h"
#include "refkernel/values.h"

namespace zeb::ref {

class ReferenceKernel;

class ItemTable final : public Object<ItemTable, IDDItemTable>, public Base {
public:
    explicit ItemTable(Context* ctx) : Base(ctx, "Items") {}
    HRESULT ZEB_CALL Add(IDDItem* item) noexcept override;
    HRESULT ZEB_CALL Lookup(IDDItemRef* ref, IDDItem** out) noexcept override;
    IDDItem* find(const RefKey& key) const;
    const std::vector<std::pair<RefKey, Ptr<IDDItem>>>& items() const { return items_; }
    void clear() {
        items_.clear();
        index_.clear();
    }
    // Kernel-side: forgets a registered item, as a kernel would that lacks it
    // (lookups and resolutions of it then find nothing). False when there is
    // no such item.
    bool remove(const RefKey& key);

private:
    std::vector<std::pair<RefKey, Ptr<IDDItem>>> items_;
    std::map<RefKey, std::size_t> index_;
};

class MessageList final : public Object<MessageList, IDDMessageList>, public Base {
public:
    explicit MessageList(Context* ctx) : Base(ctx, "Messages") {}
    HRESULT ZEB_CALL Add(Str text) noexcept override;
    const std::vector<std::string>& texts() const { return texts_; }
    void clear() { texts_.clear(); }

private:
    std::vector<std::string> texts_;
};

class ModelHost final : public Object<ModelHost, IDDModelHost>, public Base {
public:
    ModelHost(Context* ctx, ItemTable* items, MessageList* messages)
        : Base(ctx, "Model"), items_(items), messages_(messages) {}
    HRESULT ZEB_CALL get_Items(IDDItemTable** out) noexcept override;
    HRESULT ZEB_CALL get_Messages(IDDMessageList** out) noexcept override;
    HRESULT ZEB_CALL MethodContext(IUnknown* obj, Str name, IDDMethodContext** out) noexcept override;

private:
    Ptr<ItemTable> items_;
    Ptr<MessageList> messages_;
};

class Kernel final : public Object<Kernel, IDDKernel>, public Base {
public:
    Kernel(Context* ctx, ReferenceKernel* owner) : Base(ctx, "Kernel"), owner_(owner) {}
    HRESULT ZEB_CALL ResolveVariable(IDDItemRef* ref, IDDVariable** out) noexcept override;
    HRESULT ZEB_CALL ResolveArray(IDDItemRef* ref, IDDItemArray** out) noexcept override;
    HRESULT ZEB_CALL ResolveCollection(IDDItemRef* ref, IDDItemCollection** out) noexcept override;
    HRESULT ZEB_CALL ResolveElement(IDDItemArray* array, const Variant& index, IDDItem** out) noexcept override;
    HRESULT ZEB_CALL ResolveMember(IDDItemCollection* collection, Str name, IDDItem** out) noexcept override;
    HRESULT ZEB_CALL ResolveMethod(IDDItemRef* ref, IDDMethod** out) noexcept override;

private:
    ReferenceKernel* owner_;
};

// What one request to the component produced.
struct Outcome {
    HRESULT hr = S_OK;
    ComError error;                     // when hr failed
    Ptr<IUnknown> object;               // the object after the request
    std::vector<std::string> messages;  // texts added while it ran
    Bool16 valid = kFalse;              // validity requests
};

class ReferenceKernel {
public:
    ReferenceKernel();
    ~ReferenceKernel();
    ReferenceKernel(const ReferenceKernel&) = delete;
    ReferenceKernel& operator=(const ReferenceKernel&) = delete;

    Context* context() { return &ctx_; }
    // The layer between this kernel and the component, if one is installed.
    Layer* layer() { return layer_.get(); }
    // Installs the layer (once): from then on the component reaches this
    // kernel's objects through it.
    Layer& useLayer();
    // The lines of every call the component makes; asking for them installs
    // the layer.
    Recorder& recorder() { return useLayer().recorder(); }
    Values& values() { return values_; }
    IDDKernel* kernel() { return kernel_.get(); }
    IDDModelHost* host() { return host_.get(); }
    ItemTable& items() { return *items_; }
    MessageList& messages() { return *messages_; }
    ItemRefList& commandList() { return *commandList_; }
    ItemRefList& relationList() { return *relationList_; }

    // The component this kernel talks to.
    void attach(IDDDataModel* model) {
        model_ = Ptr<IDDDataModel>(model);
        kept_.clear();
    }
    // The component as requests reach it (through the layer, if installed).
    IDDDataModel* model() const;
    // The component itself.
    IDDDataModel* component() const { return model_.get(); }

    // Calls the registering Init… members (variables, commands, collections,
    // menus, edit displays, methods, relations, arrays). Throws ComError.
    void registerAll();
    // Computes every registered variable into its registered object.
    void loadVariables();

    // A fresh kernel object of the kind, naming the item.
    Ptr<IUnknown> freshObject(std::int32_t kind, const std::string& name);
    // The registered object of an item, or nothing.
    Ptr<IUnknown> registered(std::int32_t kind, const std::string& name);

    // One outer request for the attributes of an item, on the given object
    // (a fresh one when obj is empty).
    Outcome computeAttrs(std::int32_t kind, const std::string& name, Ptr<IUnknown> obj = {});
    Outcome computeVarValidity(const std::string& name, Ptr<IUnknown> obj);
    Outcome computeMethodValidity(const std::string& name, Ptr<IUnknown> obj);

    // Resolution, as the kernel interface offers it. While a refresh cycle
    // is open, an item array is kept from one request to the next with the
    // values its computation read, and computed again once one of them
    // changed (as a kernel keeps what a refresh cycle knows).
    Ptr<IDDItemArray> arrayForRequest(const std::string& name);
    void openCycle() { ++cycles_; }
    // The last close lets go of what the cycle kept.
    void closeCycle() {
        if (cycles_ > 0 && --cycles_ == 0) kept_.clear();
    }
    Ptr<IDDItemCollection> collectionForRequest(const std::string& name);

private:
    template <class F>
    Outcome run(F&& call);

    Values values_;
    Context ctx_;
    std::unique_ptr<ClassRegistration> classes_;
    Ptr<ItemTable> items_;
    Ptr<MessageList> messages_;
    Ptr<ModelHost> host_;
    Ptr<Kernel> kernel_;
    Ptr<ItemRefList> commandList_, relationList_;
    Ptr<IDDDataModel> model_;
    std::unique_ptr<Layer> layer_;
    // Arrays and collections computed during the current outer request.
    std::map<std::string, Ptr<IDDItemArray>> arrays_;
    std::map<std::string, Ptr<IDDItemCollection>> collections_;
    int depth_ = 0;
    // Arrays kept by an open refresh cycle.
    struct Kept {
        Ptr<IDDItemArray> array;
        Reads reads;
    };
    std::map<std::string, Kept> kept_;
    int cycles_ = 0;
};

}  // namespace zeb::ref
