// The one engine that writes a variable's row into the kernel's object, in the
// order the handler shapes fix, and the entry of a registered variable.
#include <string_view>

#include "kernel/calls.h"
#include "shell/flags.h"
#include "shell/handlers.h"
#include "variables/blocks.h"
#include "variables/engine.h"
#include "variables/reader.h"
#include "variables/validity.h"

namespace zeb::vars {

// Also serves as a marker: applyRule compares the rule's address with this function and stops
// after writing Valid true, without calling it. Another function that merely returns true would
// cause a second put.
bool always(Reader&) { return true; }

namespace {

// A whole number goes to the kernel as a 16-bit integer when it fits, else as
// a 32-bit one; a real as a double.
Var numberVar(const PackedNum& n) {
    if (n.kind == Num::Real) return Var::r8(n.value);
    // The cast drops any fraction, so a value that needs its decimals must be marked Num::Real.
    auto v = static_cast<std::int32_t>(n.value);
    // 100 goes out as a 16-bit integer, 40000 as a 32-bit one, because INT16_MAX is 32767.
    if (v >= INT16_MIN && v <= INT16_MAX) return Var::i2(static_cast<std::int16_t>(v));
    return Var::i4(v);
}

// Writes one row into one kernel object. It keeps references to the call, the block and the row,
// so all three must outlive it; the callers below construct it and call run() in a single
// statement. Text, conditions and unit tables are reached through the block, since the packed row
// holds only positions in it.
class Writer {
public:
    Writer(const shell::Call& call, const BlockView& block, const PackedVariable& def)
        : call_(call),
          b_(block),
          def_(def),
          reader_(call.kernel),
          obj_(Ptr<IUnknown>(call.obj).as<IDDVariable>()),
          rule_(validityRule(b_.text(def.name))) {}

    // The two styles differ in more than order: only the Device style touches Valid. A false
    // validity does not end the run, so the label, unit and type of an invalid variable are still
    // written.
    void run() {
        if (def_.style == Style::Device) {
            // Needed for variables without a rule: validity() does nothing for them, and this put
            // is then the only one that sets Valid.
            ck(obj_->put_Valid(kTrue));
            validity();
            classes();
            text(&IDDVariable::put_Label, b_.text(def_.label));
            text(&IDDVariable::put_Help, b_.text(def_.help));
            // A row's actions are written once, either here or after the unit, depending on the
            // flag.
            if (def_.actions_after_label) actions();
            handling();
            unit();
            if (!def_.actions_after_label) actions();
            type();
        } else {
            text(&IDDVariable::put_Help, b_.text(def_.help));
            text(&IDDVariable::put_Label, b_.text(def_.label));
            handling();
            classes();
            unit();
            type();
            actions();
        }
    }

    // The validity rule: nothing without one, else Valid true, then the
    // condition's result.
    void validity() { applyRule(obj_.get(), rule_ ? *rule_ : nullptr, reader_); }

private:
    void text(HRESULT (ZEB_CALL IDDVariable::*put)(Str) noexcept, const char* t) {
        // A null text means no put at all, so the object keeps the text it had; an empty string
        // would overwrite it.
        if (t) ck((obj_.get()->*put)(str(t)));
    }

    void classes() {
        // Returns before the clearing, so a row without classes leaves the object's flags as they
        // are instead of emptying them.
        if (def_.classes.count == 0) return;
        Ptr<IDDVarClassFlags> flags;
        ckObj(obj_->get_Classes(flags.put()), flags, "Classes");
        shell::ClearClassFlags(call_.kernel, call_.model, flags.get());
        for (std::int32_t f : b_.of(b_.ints, def_.classes)) ck(flags->put_Flag(f, kTrue));
    }

    void handling() {
        // Must come before the clearing, or an untouched variable would lose the handling it has.
        if (def_.handling == Handling::Untouched) return;
        shell::ClearHandlingFlags(call_.kernel, call_.model, obj_.get());
        switch (def_.handling) {
            case Handling::Read:
                ck(obj_->put_Handling(kHandlingRead, kTrue));
                break;
            case Handling::Write:
                ck(obj_->put_Handling(kHandlingWrite, kTrue));
                break;
            case Handling::ReadWrite: {
                // A row without a condition is writable. With one, the condition runs before
                // either flag is put, and a false result leaves the variable readable only.
                bool write = def_.writable == kNoFunction || b_.conds[def_.writable](reader_);
                ck(obj_->put_Handling(kHandlingRead, kTrue));
                if (write) ck(obj_->put_Handling(kHandlingWrite, kTrue));
                break;
            }
            case Handling::ByRule: {
                // The rule decides both flags on its own; if it returns neither, the variable
                // stays with the cleared handling.
                HandlingFlags f = b_.handlers[def_.handling_rule](reader_);
                if (f.read) ck(obj_->put_Handling(kHandlingRead, kTrue));
                if (f.write) ck(obj_->put_Handling(kHandlingWrite, kTrue));
                break;
            }
            case Handling::Untouched:
                break;
        }
    }

    // A constant text wins over a rule, and a rule over a fixed table. With none of the three, the
    // unit text of the object is not touched.
    void unit() {
        if (def_.unit_constant != kNoText) {
            ck(obj_->put_UnitText(str(b_.text(def_.unit_constant))));
            return;
        }
        if (def_.unit_table < 0 && def_.unit_rule < 0) return;
        // Blank the unit first, so that the early returns below leave no old unit behind: the rule
        // may pick no table, or the code read may be missing from the table.
        ck(obj_->put_UnitText(str("")));
        const int at =
            def_.unit_rule >= 0 ? select(b_.rules[static_cast<std::size_t>(def_.unit_rule)]) : def_.unit_table;
        if (at < 0) return;
        const PackedUnitTable& table = b_.tables[static_cast<std::size_t>(at)];
        Var code = reader_.value(b_.text(table.variable));
        for (const PackedUnitCode& c : b_.of(b_.codes, table.codes)) {
            // Only a definite True matches; any other outcome of the comparison moves on to the
            // next code. The first match ends the search.
            if (equal(code, Var::i2(c.code)) == Tri::True) {
                ck(obj_->put_UnitText(str(b_.text(c.text))));
                return;
            }
        }
    }

    // The table that a unit rule picks now, or -1.
    int select(const PackedUnitRule& rule) {
        // The gate is tested before the selector is read, so a failed gate saves that read and
        // leaves the unit blank.
        if (rule.gate != kNoText && !holds(reader_.eq(b_.text(rule.gate), rule.gate_value))) return -1;
        Var selector = reader_.value(b_.text(rule.selector));
        for (const PackedUnitCase& c : b_.of(b_.cases, rule.cases)) {
            // The first matching case decides. For the current output's range values,
            // CURROUTPASSIGN = 2 ends at the mass flow case, while a selector equal to no case
            // falls through to -1.
            if (equal(selector, Var::i2(c.value)) != Tri::True) continue;
            // A case without a table is a valid choice of no unit. It blanks the text again and
            // returns a negative number, which unit() treats like no match.
            if (c.table < 0) ck(obj_->put_UnitText(str("")));
            return c.table;
        }
        return -1;
    }

    void actions() {
        for (const PackedAction& list : b_.of(b_.actions, def_.actions)) {
            // Each action list of the row gets its own reference list, filled with its methods
            // before the kernel receives it. A row without actions skips the loop and leaves the
            // object's lists alone.
            Ptr<IDDItemRefList> refs = create<IDDItemRefList>();
            for (TextAt method : b_.of(b_.texts, list.methods))
                addAt(refs.get(), makeRef(b_.text(method), kKindMethod).get(), 1);
            switch (list.kind) {
                case ActionKind::PreEdit:
                    ck(obj_->putref_PreEditActions(refs.get()));
                    break;
                case ActionKind::PostEdit:
                    ck(obj_->putref_PostEditActions(refs.get()));
                    break;
                case ActionKind::PostRead:
                    ck(obj_->putref_PostReadActions(refs.get()));
                    break;
                case ActionKind::PostWrite:
                    ck(obj_->putref_PostWriteActions(refs.get()));
                    break;
            }
        }
    }

    Ptr<IDDTypeSpec> kernelType() {
        Ptr<IDDTypeSpec> t;
        ckObj(obj_->get_TypeSpec(t.put()), t, "TypeSpec");
        return t;
    }

    void type() {
        const PackedType& t = def_.type;
        switch (t.code) {
            case kFloat:
            case kInteger: {
                // Float and integer variables start from a new type object, so nothing of an
                // earlier type remains. It is then fetched back from the variable, and the writes
                // go to the object the kernel returns. The other types edit the one already there.
                Ptr<IDDTypeSpec> fresh = create<IDDTypeSpec>();
                ck(obj_->putref_TypeSpec(fresh.get()));
                Ptr<IDDTypeSpec> ts = kernelType();
                ck(ts->put_TypeCode(t.code));
                // Only the integer gets a size; a size in a float row would have no effect.
                if (t.code == kInteger) ck(ts->put_Size(t.size));
                arithmetic(ts.get());
                break;
            }
            case kUnsigned: {
                Ptr<IDDTypeSpec> ts = kernelType();
                ck(ts->put_TypeCode(t.code));
                ck(ts->put_Size(t.size));
                arithmetic(ts.get());
                break;
            }
            case kEnumerated: {
                Ptr<IDDTypeSpec> ts = kernelType();
                ck(ts->put_TypeCode(t.code));
                ck(ts->put_Size(t.size));
                ck(ts->put_MaxEnumValue(t.max_enum));
                rows(ts.get());
                break;
            }
            case kBitEnumerated: {
                Ptr<IDDTypeSpec> ts = kernelType();
                ck(ts->put_TypeCode(t.code));
                ck(ts->put_Size(t.size));
                ck(ts->put_MaxBitMask(t.max_bit_mask));
                bitRows(ts.get());
                break;
            }
            case kIndex:
                index();
                break;
            case kAscii:
            case kPackedAscii:
            case kDate: {
                Ptr<IDDTypeSpec> ts = kernelType();
                ck(ts->put_TypeCode(t.code));
                // Size 0 stands for none given and is not written.
                if (t.size) ck(ts->put_Size(t.size));
                break;
            }
        }
    }

    // Scaling, the "%G" defaults, the arithmetic option, then the variable's
    // own formats and range; a second scaling comes last.
    void arithmetic(IDDTypeSpec* ts) {
        const PackedType& t = def_.type;
        ck(ts->put_ScalingFactor(Var::i2(1).raw()));
        ck(ts->put_DisplayFormat(str("%G")));
        ck(ts->put_EditFormat(str("%G")));
        ck(ts->put_ArithmeticOption(0));
        // The row's own format replaces the default just written: CURROUTPADJVAL ends with 7.6f
        // for both, while a row without formats keeps %G.
        if (t.display != kNoText) ck(ts->put_DisplayFormat(str(b_.text(t.display))));
        if (t.edit != kNoText) ck(ts->put_EditFormat(str(b_.text(t.edit))));
        // A bound of kind None is skipped, so no limit is written for it. The temporary Var lives
        // until the end of the full statement, long enough for the put to use its raw value.
        if (t.min.kind != Num::None) ck(ts->put_MinValue(0, bound(t.min).raw()));
        if (t.max.kind != Num::None) ck(ts->put_MaxValue(0, bound(t.max).raw()));
        if (t.second_scaling != 0) ck(ts->put_ScalingFactor(Var::r8(t.second_scaling).raw()));
    }

    // A range bound; a scaled one reads its variable now (empty counts as 0;
    // a value that is no number gives a null bound).
    Var bound(const PackedNum& n) {
        return n.kind == Num::Scaled ? reader_.times(b_.text(n.variable), n.value) : numberVar(n);
    }

    // The description of a code-table variable's row, as the kernel holds it now.
    Text tableRow(const char* table, std::int32_t value) {
        // The path goes from the resolved variable to its item, back to a variable, then to its
        // type and the single row with this value.
        Ptr<IDDVariable> v = resolveVariable(call_.kernel, table);
        Ptr<IDDItem> item;
        ckObj(v->get_Item(item.put()), item, "Item");
        Ptr<IDDVariable> asVar;
        ckObj(item->get_AsVariable(asVar.put()), asVar, "AsVariable");
        Ptr<IDDTypeSpec> ts;
        ckObj(asVar->get_TypeSpec(ts.put()), ts, "TypeSpec");
        Ptr<IDDEnumValue> row;
        ckObj(ts->get_EnumValue(value, row.put()), row, "EnumValue");
        Text d;
        ck(row->get_Description(d.put()));
        return d;
    }

    // A new row with its value, description and help, added to the type.
    static void addRow(IDDTypeSpec* ts, std::int32_t value, const char* description, const char* help) {
        Ptr<IDDEnumValue> row = create<IDDEnumValue>();
        ck(row->put_Value(value));
        ck(row->put_Description(str(description)));
        ck(row->put_Help(str(help)));
        ck(ts->AddEnumValue(value, row.get()));
    }

    void rows(IDDTypeSpec* ts) {
        const PackedType& t = def_.type;
        bool offered = true;
        for (const PackedEnumRow& r : b_.of(b_.enums, t.rows)) {
            // A row marked with_previous reuses the last decision, so a group reads its condition
            // once and appears or disappears together. A row without a condition sets it back to
            // true. For CURROUTPASSIGN, rows 2 and 5 are added for everyone, and 11 only when
            // HMISTATELOCKING is 3.
            if (!r.with_previous) offered = r.when == kNoFunction || b_.conds[r.when](reader_);
            if (offered) addRow(ts, r.value, b_.text(r.description), r.help != kNoText ? b_.text(r.help) : "");
        }
        // These rows come from the same kind of code list that unit() searches, and are added
        // without conditions.
        for (const PackedUnitCode& c : b_.of(b_.codes, t.unit_rows)) addRow(ts, c.code, b_.text(c.text), "");
        for (std::int32_t value : b_.of(b_.ints, t.copy_values)) {
            Ptr<IDDEnumValue> row = create<IDDEnumValue>();
            ck(row->put_Value(value));
            Text d = tableRow(b_.text(t.copy_from), value);
            ck(row->put_Description(str(d.view())));
            ck(row->put_Help(str("")));
            ck(ts->AddEnumValue(value, row.get()));
        }
    }

    void bitRows(IDDTypeSpec* ts) {
        const PackedType& t = def_.type;
        for (const PackedBitRow& b : b_.of(b_.bits, t.bit_rows)) {
            Ptr<IDDBitEnumValue> row = create<IDDBitEnumValue>();
            ck(row->put_Mask(b.mask));
            ck(row->put_Description(str(b_.text(b.description))));
            ck(row->put_Help(str("")));
            ck(row->putref_Action(nullptr));
            ck(row->putref_Classes(nullptr));
            // The creating Ptr lets go at the end of the statement; from then on the row's own
            // reference keeps the set alive. That is why the set is fetched back from the row
            // before use.
            ck(row->putref_StatusClasses(create<IDDStatusClassSet>().get()));
            Ptr<IDDStatusClassSet> set;
            ckObj(row->get_StatusClasses(set.put()), set, "StatusClasses");
            ck(set->putref_OutputClasses(create<IDDOutputClassList>().get()));
            for (std::int32_t flag : b_.of(b_.ints, b.status)) {
                ckObj(row->get_StatusClasses(set.put()), set, "StatusClasses");
                ck(set->put_Flag(flag, kTrue));
            }
            for (const OutputClassDef& o : b_.of(b_.outputs, b.outputs)) {
                Ptr<IDDOutputClass> oc = create<IDDOutputClass>();
                ck(oc->put_Kind(o.kind));
                // Both flags are written even when false, so the new output class does not depend
                // on its defaults.
                ck(oc->put_Flag(kOutputFixed, o.flag0 ? kTrue : kFalse));
                ck(oc->put_Flag(kOutputNotGood, o.flag1 ? kTrue : kFalse));
                ckObj(row->get_StatusClasses(set.put()), set, "StatusClasses");
                Ptr<IDDOutputClassList> outs;
                ckObj(set->get_OutputClasses(outs.put()), outs, "OutputClasses");
                ck(outs->Add(oc.get()));
            }
            ck(ts->AddBitEnumValue(b.mask, row.get()));
        }
        // One number serves twice here: as the bit mask and as the value looked up in the source
        // table. Copied rows get no status class set, while the block's own rows have one even
        // when it is empty.
        for (std::int32_t value : b_.of(b_.ints, t.copy_bit_values)) {
            Ptr<IDDBitEnumValue> row = create<IDDBitEnumValue>();
            ck(row->put_Mask(value));
            Text d = tableRow(b_.text(t.copy_bits_from), value);
            ck(row->put_Description(str(d.view())));
            ck(row->put_Help(str("")));
            ck(row->putref_Action(nullptr));
            ck(row->putref_Classes(nullptr));
            ck(row->putref_StatusClasses(nullptr));
            ck(ts->AddBitEnumValue(value, row.get()));
        }
    }

    // Index variables: the indexed array's view, then a fresh value list with
    // the Index of every element, in the kernel's order.
    void index() {
        const PackedType& t = def_.type;
        Ptr<IDDTypeSpec> ts = kernelType();
        ck(ts->put_TypeCode(kIndex));
        ck(ts->put_Size(2));
        Ptr<IDDItem> item = resolveArrayItem(call_.kernel, b_.text(t.indexed_array));
        ck(ts->putref_IndexedArray(asArray(item.get()).get()));
        // The list must be replaced before the loop, or the new indexes would be added to those
        // already there. An array without elements leaves it empty.
        ck(ts->putref_IndexValues(create<IDDValueList>().get()));
        Ptr<IDDItemArray> array;
        ckObj(ts->get_IndexedArray(array.put()), array, "IndexedArray");
        Ptr<IDDArrayElementList> elements;
        ckObj(array->get_Elements(elements.put()), elements, "Elements");
        std::int32_t count = 0;
        ck(elements->get_Count(&count));
        for (std::int32_t i = 0; i < count; ++i) {
            Ptr<IDDArrayElement> el;
            ckObj(elements->get_Item(i, el.put()), el, "Item");
            std::int16_t idx = 0;
            ck(el->get_Index(&idx));
            Ptr<IDDValueList> values;
            ckObj(ts->get_IndexValues(values.put()), values, "IndexValues");
            // The element's own Index is stored, not the loop position: two elements with Index 1
            // and 5 give the values 1 and 5.
            ck(values->Add(Var::i2(idx).raw()));
        }
    }

    // Members are initialized in this order, whatever the constructor's list says. b_ must stay
    // before rule_, whose lookup reads the variable's name through it.
    const shell::Call& call_;
    const BlockView& b_;
    const PackedVariable& def_;
    Reader reader_;
    Ptr<IDDVariable> obj_;
    const Cond* rule_;
};

// The entry's def is the block, `at` the row.
void computeAttrs(const shell::Call& call, const shell::Entry& entry) {
    // The cast relies on attrsEntry having stored a BlockView in def; computeValidity expects a
    // Cond there, so the two kinds of entry must not be mixed.
    const auto& block = *static_cast<const BlockView*>(entry.def);
    Writer(call, block, block.rows[entry.at]).run();
}

void computeValidity(const shell::Call& call, const shell::Entry& entry) {
    Reader reader(call.kernel);
    applyRule(Ptr<IUnknown>(call.obj).as<IDDVariable>().get(), *static_cast<const Cond*>(entry.def), reader);
}

}  // namespace

void applyRule(IDDVariable* obj, Cond rule, Reader& reader) {
    // No rule means Valid keeps its present value, which differs from the always rule, where it
    // becomes true.
    if (!rule) return;
    ck(obj->put_Valid(kTrue));
    if (rule == &always) return;
    // Valid is already true while the rule runs, so a rule that fails costs two puts: true, then
    // false.
    bool ok = rule(reader);
    ck(obj->put_Valid(ok ? kTrue : kFalse));
}

void writeAttrs(const shell::Call& call, const VariableDef& def) {
    // Packs the single definition into a block of its own, so the row is at 0. The view is taken
    // from packed, which must stay in scope until run() returns.
    const packing::Builder packed = packing::build({&def, 1});
    const BlockView block = packed.view();
    Writer(call, block, block.rows[0]).run();
}

shell::Entry attrsEntry(std::size_t position) {
    // The first block that knows the position wins. The entry keeps the block's address, so the
    // blocks must outlive the entries; a position in no block gives an empty entry.
    for (const BlockView& block : allBlocks())
        if (const int row = block.rowAt(position); row >= 0)
            return {computeAttrs, &block, static_cast<std::size_t>(row)};
    return {};
}

shell::Entry validityEntry(std::size_t position) {
    const Cond* rule = validityRuleAt(position);
    // The entry carries the rule's address and no row, because computeValidity writes only Valid
    // and needs nothing else from the tables.
    return rule ? shell::Entry{computeValidity, rule} : shell::Entry{};
}

}  // namespace zeb::vars
