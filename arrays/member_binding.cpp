/*
 * Follows a constant array index to an element, then a name to a member of its collection, and
 * returns the member's reference if its kind is accepted; missing items become messages on the
 * model.
 */
#include "arrays/member_binding.h"

#include <algorithm>

#include "kernel/calls.h"
#include "kernel/variant.h"

namespace zeb::arrays {

Ptr<IDDItemRef> bindElementMember(IDDKernel* kernel, IDDModelHost* model, const ElementMember& b,
                                  std::span<const std::int32_t> accepted) {
    Ptr<IDDItem> array = resolveArrayItem(kernel, b.array);
    Ptr<IDDItem> found;
    ck(kernel->ResolveElement(asArray(array.get()).get(), Var::i2(b.element).raw(), found.put()));
    if (!found) {
        addMessage(model, b.nothing_text);
    } else {
        Ptr<IDDItem> member;
        ck(kernel->ResolveMember(asCollection(found.get()).get(), str(b.member), member.put()));
        // Overwrites the element even with null, so the check below also catches a missing member.
        found = member;
    }
    if (!found) {
        addMessage(model, b.nothing_text);
        return {};
    }
    Ptr<IDDItemRef> ref = refOf(found.get());
    // Stays -1 without a reference, which then fails as a kind not accepted.
    std::int32_t kind = -1;
    if (ref) ck(ref->get_Kind(&kind));
    if (std::find(accepted.begin(), accepted.end(), kind) == accepted.end()) {
        addMessage(model, b.kind_text);
        return {};
    }
    return ref;
}

}  // namespace zeb::arrays
