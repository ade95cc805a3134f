// Engines for item arrays and collections. Fixed arrays and collections are
// written from their rows; dynamic_variables binds its elements through
// transmitter_variables at request time.
#include "arrays/model.h"
#include "kernel/calls.h"
#include "shell/handlers.h"

namespace zeb::arrays {

namespace {

// Fetches the list back from the array on each call, so Elements must have been set with
// putref_Elements before the first element is added.
void addElement(IDDItemArray* array, IDDArrayElement* element) {
    Ptr<IDDArrayElementList> list;
    ckObj(array->get_Elements(list.put()), list, "Elements");
    addAt(list.get(), element, 0);
}

// entry.def has no type of its own; the cast holds because arrayEntry pairs this handler with a
// PackedArray row.
void computeArray(const shell::Call& call, const shell::Entry& entry) {
    const auto& a = *static_cast<const PackedArray*>(entry.def);
    const ArrayTable t = arrayTable();
    Ptr<IDDItemArray> obj = Ptr<IUnknown>(call.obj).as<IDDItemArray>();
    if (a.help != packing::kNoText) ck(obj->put_Help(str(t.text(a.help))));
    ck(obj->putref_Elements(create<IDDArrayElementList>().get()));
    for (const PackedElement& e : packing::of(t.elements, a.elements)) {
        Ptr<IDDArrayElement> el = create<IDDArrayElement>();
        ck(el->put_Index(e.index));
        // The kind code belongs to the array and not to the element, so one array cannot mix
        // variables and collections.
        ck(el->putref_Ref(makeRef(t.text(e.target), a.target_kind).get()));
        ck(el->put_Description(str("")));
        ck(el->put_Help(str("")));
        addElement(obj.get(), el.get());
    }
}

// Does its lookups on each request, so element 1 follows the current value of CURROUTPASSIGN: a
// value of 5 selects volumeflow_collection.
void computeDynamic(const shell::Call& call, const shell::Entry& entry) {
    const auto& a = *static_cast<const PackedDynamicArray*>(entry.def);
    const ArrayTable t = arrayTable();
    Ptr<IDDItemArray> obj = Ptr<IUnknown>(call.obj).as<IDDItemArray>();
    ck(obj->put_Help(str(t.text(a.help))));
    ck(obj->putref_Elements(create<IDDArrayElementList>().get()));
    for (const PackedDynamicElement& e : packing::of(t.dynamic_elements, a.elements)) {
        Ptr<IDDArrayElement> el = create<IDDArrayElement>();
        ck(el->put_Index(e.index));
        Ptr<IDDItem> source = resolveArrayItem(call.kernel, t.text(a.source_array));
        // An element with no index variable uses its constant, as element 2 does with 12, which
        // selects totsum_collection.
        Var index =
            e.index_var != packing::kNoText ? readValue(call.kernel, t.text(e.index_var)) : Var::i2(e.fixed_index);
        Ptr<IDDItem> target;
        ck(call.kernel->ResolveElement(asArray(source.get()).get(), index.raw(), target.put()));
        // A successful call can still leave the target null. The request then goes on: a message
        // is added and the element enters the array with description and help but without a Ref.
        if (!target)
            addMessage(call.model, t.text(e.nothing_text));
        else
            ck(el->putref_Ref(refOf(target.get()).get()));
        ck(el->put_Description(str(t.text(e.description))));
        ck(el->put_Help(str(t.text(e.help))));
        addElement(obj.get(), el.get());
    }
}

void computeCollection(const shell::Call& call, const shell::Entry& entry) {
    const auto& c = *static_cast<const PackedCollection*>(entry.def);
    const CollectionTable t = collectionTable();
    Ptr<IDDItemCollection> obj = Ptr<IUnknown>(call.obj).as<IDDItemCollection>();
    if (c.label != packing::kNoText) ck(obj->put_Label(str(t.text(c.label))));
    // A new list replaces Members before the loop, which reads it back through get_Members for
    // each member.
    ck(obj->putref_Members(create<IDDMemberList>().get()));
    for (const PackedMember& m : packing::of(t.members, c.members)) {
        Ptr<IDDMember> member = create<IDDMember>();
        ck(member->put_Name(str(t.text(m.name))));
        ck(member->putref_Ref(makeRef(t.text(m.target), kKindVariable).get()));
        ck(member->put_Description(str(t.text(m.description))));
        ck(member->put_Help(str(t.text(m.help))));
        Ptr<IDDMemberList> list;
        ckObj(obj->get_Members(list.put()), list, "Members");
        ck(list->Add(member.get()));
    }
}

}  // namespace

// `position` must be an index into the registration list of arrays.
shell::Entry arrayEntry(std::size_t position) {
    const ArrayTable t = arrayTable();
    const std::uint8_t row = t.row_of[position];
    // Must come before the indexing below, since kDynamicRow is a marker and not a row of
    // `arrays`.
    if (row == kDynamicRow) return {computeDynamic, t.dynamic};
    return {computeArray, &t.arrays[row]};
}

// No row_of step is needed here, because the packed collections are in registration order.
shell::Entry collectionEntry(std::size_t position) {
    return {computeCollection, &collectionTable().collections[position]};
}

}  // namespace zeb::arrays
