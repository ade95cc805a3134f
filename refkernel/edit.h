// The kernel's side of one edit: pre-edit actions, the new value, post-edit
// actions, the write of the value where no post-edit action wrote it,
// post-write actions, then the refresh relations that watch the variable,
// and the attributes that changed on the way.
#pragma once

#include <string>
#include <vector>

#include "refkernel/methods.h"

namespace zeb::ref {

// Runs the post-read actions of a variable that a reply just stored, with the
// link's transcript and language; dialogs go to `user`.
void runPostReadActions(ReferenceKernel& kernel, DeviceLink& link, const std::string& variable, UserInterface* user);

// Writes (operation 1) or reads (operation 0) one variable with the first
// command whose request (or reply) carries it: directly, or as the array
// element that an index field selects; the kernel then sets the index
// variable first. False when no command carries it.
bool transferVariable(ReferenceKernel& kernel, DeviceLink& link, const std::string& variable, bool write);

// A value of a variable in words, in a language: an enumeration's row text
// beside its code (5 "VOLUME FLOW"), a number with its unit (4.02 mA);
// "****" for an access code.
std::string valueInWords(ReferenceKernel& kernel, const std::string& variable, const Var& value,
                         const std::string& lang);
// The variable with its label: CURROUTPASSIGN (MASS/VOLUME).
std::string variableInWords(ReferenceKernel& kernel, const std::string& variable, const std::string& lang);

// A prompt for a new value of `variable`: its unit, what fits it (range or
// rows) and the check of an answer (the type, then the rows and range).
Prompt promptFor(ReferenceKernel& kernel, const std::string& variable, const std::string& lang);

// The attributes of a variable that an edit can change, as a person sees
// them.
enum class Attribute { UnitText, Rows, Valid };
// Its name as shown: "unit text", "rows" or "valid".
const char* attributeName(Attribute attribute);

// One attribute of a variable that an edit changed, as shown.
struct AttributeChange {
    std::string variable;
    Attribute attribute;
    std::string before, after;
};

struct EditResult {
    bool completed = true;  // false when a pre-edit action was aborted
    std::vector<AttributeChange> changes;
};

// Runs the road of an edit of `variable` to the value given as text (a
// JSON scalar). Methods run with `options` (user, link, transcript,
// language). Throws ComError for a value the variable does not accept or a
// variable that cannot be edited now.
EditResult editVariable(ReferenceKernel& kernel, const std::string& variable, const std::string& value,
                        const RunOptions& options);

}  // namespace zeb::ref
