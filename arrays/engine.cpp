// Engines for item arrays and collections. Fixed arrays and collections are
// written from their rows; dynamic_variables binds its elements through
// transmitter_variables at request time.
#include "arrays/model.h"
#include "kernel/calls.h"
#include "shell/handlers.h"

namespace zeb::arrays {

namespace {

void addElement(IDDItemArray* array, IDDArrayElement* element) {
    Ptr<IDDArrayElementList> list;
    ckObj(array->get_Elements(list.put()), list, "Elements");
    addAt(list.get(), element, 0);
}

void computeArray(const shell::Call& call, const void* def) {
    const auto& a = *static_cast<const ArrayDef*>(def);
    Ptr<IDDItemArray> obj = Ptr<IUnknown>(call.obj).as<IDDItemArray>();
    if (a.help) ck(obj->put_Help(str(a.help)));
    ck(obj->putref_Elements(create<IDDArrayElementList>().get()));
    for (const auto& e : a.elements) {
        Ptr<IDDArrayElement> el = create<IDDArrayElement>();
        ck(el->put_Index(e.index));
        ck(el->putref_Ref(makeRef(e.target, a.target_kind).get()));
        ck(el->put_Description(str("")));
        ck(el->put_Help(str("")));
        addElement(obj.get(), el.get());
    }
}

void computeDynamic(const shell::Call& call, const void* def) {
    const auto& a = *static_cast<const DynamicArrayDef*>(def);
    Ptr<IDDItemArray> obj = Ptr<IUnknown>(call.obj).as<IDDItemArray>();
    ck(obj->put_Help(str(a.help)));
    ck(obj->putref_Elements(create<IDDArrayElementList>().get()));
    for (const auto& e : a.elements) {
        Ptr<IDDArrayElement> el = create<IDDArrayElement>();
        ck(el->put_Index(e.index));
        Ptr<IDDItem> source = resolveArrayItem(call.kernel, a.source_array);
        Var index = e.index_var ? readValue(call.kernel, e.index_var) : Var::i2(e.fixed_index);
        Ptr<IDDItem> target;
        ck(call.kernel->ResolveElement(asArray(source.get()).get(), index.raw(), target.put()));
        if (!target)
            addMessage(call.model, e.nothing_text);
        else
            ck(el->putref_Ref(refOf(target.get()).get()));
        ck(el->put_Description(str(e.description)));
        ck(el->put_Help(str(e.help)));
        addElement(obj.get(), el.get());
    }
}

void computeCollection(const shell::Call& call, const void* def) {
    const auto& c = *static_cast<const CollectionDef*>(def);
    Ptr<IDDItemCollection> obj = Ptr<IUnknown>(call.obj).as<IDDItemCollection>();
    if (c.label) ck(obj->put_Label(str(c.label)));
    ck(obj->putref_Members(create<IDDMemberList>().get()));
    for (const auto& m : c.members) {
        Ptr<IDDMember> member = create<IDDMember>();
        ck(member->put_Name(str(m.name)));
        ck(member->putref_Ref(makeRef(m.target, kKindVariable).get()));
        ck(member->put_Description(str(m.description)));
        ck(member->put_Help(str(m.help)));
        Ptr<IDDMemberList> list;
        ckObj(obj->get_Members(list.put()), list, "Members");
        ck(list->Add(member.get()));
    }
}

}  // namespace

shell::Entry arrayEntry(std::string_view name) {
    for (const auto& a : arrayTable())
        if (name == a.name) return {computeArray, &a};
    if (name == dynamicVariables().name) return {computeDynamic, &dynamicVariables()};
    return {};
}

shell::Entry collectionEntry(std::string_view name) {
    for (const auto& c : collectionTable())
        if (name == c.name) return {computeCollection, &c};
    return {};
}

}  // namespace zeb::arrays
