// One engine for every refresh relation: update list first, then the watch
// list, each a fresh list of variable references.
#include "kernel/calls.h"
#include "relations/model.h"
#include "shell/handlers.h"

namespace zeb::relations {

namespace {

void compute(const shell::Call& call, const shell::Entry& entry) {
    const auto& rel = *static_cast<const PackedRelation*>(entry.def);
    const RelationTable t = relationTable();
    Ptr<IDDRefreshRelation> obj = Ptr<IUnknown>(call.obj).as<IDDRefreshRelation>();

    ck(obj->putref_UpdateList(create<IDDRefList>().get()));
    for (packing::TextAt name : packing::of(t.updates, rel.update)) {
        Ptr<IDDRefList> list;
        ckObj(obj->get_UpdateList(list.put()), list, "UpdateList");
        ck(list->Add(makeRef(t.text(name), kKindVariable).get()));
    }

    ck(obj->putref_WatchList(create<IDDRefList>().get()));
    Ptr<IDDRefList> watch;
    ckObj(obj->get_WatchList(watch.put()), watch, "WatchList");
    ck(watch->Add(makeRef(t.text(rel.watch), kKindVariable).get()));
}

}  // namespace

shell::Entry attrsEntry(std::size_t position) { return {compute, &relationTable().relations[position]}; }

}  // namespace zeb::relations
