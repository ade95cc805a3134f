/*
 * Drives one method body's conversation with its method context. The constructor prepares the
 * requested locals and gets the context; after that the steps forward to the context and pass its
 * results through ck. Steps that send a command or open a dialog finish with check(), which is
 * where an abort leaves the body by exception. Dialog steps first put their text through disp1_
 * and bind the locals, so the body must have asked for that buffer.
 */
#include "methods/frame.h"

#include "kernel/variant.h"

namespace zeb::methods {

namespace {

Ptr<IDDStringBuffer> buffer(std::int32_t size) {
    Ptr<IDDStringBuffer> b = create<IDDStringBuffer>();
    ck(b->Dimension(size));
    return b;
}

Text textOf(IDDStringBuffer* b) {
    Text t;
    ck(b->get_Text(t.put()));
    return t;
}

}  // namespace

// Locals that are not requested stay null or 0. show() and ask() use disp1_ and send() uses
// status_ without testing them, so a body calling those must pass kDispString1 or kStatus. The
// copied call still points at the caller's in_abort flag, which must outlive the frame.
Frame::Frame(const shell::Call& call, unsigned locals) : call_(call), locals_(locals) {
    if (locals & kStatus) status_ = buffer(3);
    if (locals & kDispString1) disp1_ = buffer(60);
    if (locals & kDispString2) disp2_ = buffer(60);
    if (locals & kSlen1) slen1_ = 60;
    if (locals & kSlen2) slen2_ = 60;
    ckObj(call_.model->MethodContext(call_.obj, str(call_.name), context_.put()), context_, "MethodContext");
    contextEx_ = context_.as<IDDMethodContextEx>();
}

void Frame::check() {
    Bool16 aborted = kFalse;
    ck(context_->QueryAbort(&aborted));
    // Read through the pointer at each check; a null pointer counts as not running in an abort.
    const Bool16 inAbort = call_.in_abort ? *call_.in_abort : kFalse;
    // When inAbort is 0, ~inAbort keeps every bit, so any nonzero aborted value goes on. When both
    // hold the same value the result is 0 and the body continues, which keeps an abort method from
    // starting the abort methods again.
    if ((aborted & ~inAbort) == 0) return;

    Ptr<IDDItemRefList> methods;
    ck(context_->get_AbortMethods(methods.put()));
    std::int32_t count = 0;
    // Without a list count stays 0, the loop is skipped and the body still ends.
    if (methods) ck(methods->get_Count(&count));
    for (std::int32_t i = 0; i < count; ++i) {
        Ptr<IDDItemRef> ref;
        ckObj(methods->get_Item(i, ref.put()), ref, "Item");
        Text name;
        ck(ref->get_Name(name.put()));
        // The nested call carries this flag by address, so checks in the abort method's own frame
        // see kTrue.
        Bool16 abortFlag = kTrue;
        // The view passed on as the method name points into utf8, which therefore has to live
        // until run returns.
        const TextIn utf8 = name.utf8();
        const std::string_view method = utf8.view();
        // A name with no runnable body in the table is passed over and the loop goes on to the
        // next.
        if (const auto e = shell::table(shell::Aspect::MethodBody).find(method); e && e->run)
            e->run(shell::Call{call_.kernel, call_.model, call_.obj, method, &abortFlag}, *e);
    }
    throw Ended{};
}

// The three cases make the same four calls with the same arguments; only the sequence differs, so
// keep each one as written.
void Frame::masks(MaskOrder order) {
    IDDMethodContext* c = context_.get();
    switch (order) {
        case MaskOrder::StatusFirst:
            ck(c->SetStatusMask(255, 0));
            ck(c->SetCodeAction(0));
            ck(c->SetSecondStatusMask(255, 0));
            ck(c->SetSecondCodeAction(0));
            break;
        case MaskOrder::CodeFirst:
            ck(c->SetCodeAction(0));
            ck(c->SetStatusMask(255, 0));
            ck(c->SetSecondCodeAction(0));
            ck(c->SetSecondStatusMask(255, 0));
            break;
        case MaskOrder::CodesFirst:
            ck(c->SetCodeAction(0));
            ck(c->SetSecondCodeAction(0));
            ck(c->SetStatusMask(255, 0));
            ck(c->SetSecondStatusMask(255, 0));
            break;
    }
}

void Frame::transfer(std::int16_t number, std::int16_t command) {
    // Set before sending, so that the transaction runs with the new number in place.
    assignInteger("varIdx11", number);
    std::int32_t result = 0;
    ck(context_->SendTransaction(command, 1, &result));
    check();
}

// The locals by name, in declaration order, for the dialog that follows.
void Frame::bindLocals() {
    Ptr<IKeyedCollection> locals = create<IKeyedCollection>();
    auto add = [&](const Var& v, const char* key) { ck(locals->Add(v.raw(), str(key))); };
    auto object = [](IDDStringBuffer* b) {
        Variant v{};
        v.vt = VT_UNKNOWN;
        v.punkVal = b;
        return Var(v);  // copies, adding a reference
    };
    if (locals_ & kStatus) add(object(status_.get()), "status");
    if (locals_ & kDispString1) add(object(disp1_.get()), "disp_string1");
    if (locals_ & kDispString2) add(object(disp2_.get()), "disp_string2");
    if (locals_ & kSlen1) add(Var::i4(slen1_), "slen1");
    if (locals_ & kSlen2) add(Var::i4(slen2_), "slen2");
    // BindLocals takes the address of a pointer, so it gets a plain copy and the owning pointer
    // stays untouched.
    IKeyedCollection* raw = locals.get();
    ck(context_->BindLocals(&raw));
}

void Frame::show(const char* text) {
    Text local;
    ck(context_->LocalText(str(text), local.put()));
    // The text goes into the buffer and is read back for the dialog, so what appears is what
    // disp1_ holds.
    ck(disp1_->put_Text(str(local.view())));
    bindLocals();
    std::int32_t result = 0;
    ck(context_->Acknowledge(str(textOf(disp1_.get()).view()), Var::i4(0).raw(), &result));
    check();
}

void Frame::ask(const char* text, const char* variable) {
    Text local;
    ck(context_->LocalText(str(text), local.put()));
    ck(disp1_->put_Text(str(local.view())));
    bindLocals();
    std::int32_t result = 0;
    ck(context_->PromptValue(str(textOf(disp1_.get()).view()), Var::i4(0).raw(), str(variable), &result));
    check();
}

std::int16_t Frame::integer(const char* variable) {
    std::int16_t v = 0;
    ck(context_->IntegerValue(str(variable), &v));
    return v;
}

float Frame::single(const char* variable) {
    double v = 0;
    ck(context_->FloatValue(str(variable), &v));
    // Narrowing rounds: a double 0.1 becomes about 0.10000000149, so compare the result with float
    // values.
    return static_cast<float>(v);
}

std::int16_t Frame::status(const char* variable) {
    std::int16_t v = 0;
    ck(context_->StatusValue(str(variable), &v));
    return v;
}

// Like the other put, assign and save steps, this one does not call check(), so a pending abort is
// noticed only at the next step that does.
void Frame::putInteger(const char* variable, std::int16_t value) {
    Bool16 ok = kFalse;
    ck(context_->PutInteger(str(variable), value, &ok));
}

void Frame::assignInteger(const char* variable, std::int16_t value) {
    Bool16 ok = kFalse;
    ck(context_->AssignInteger(str(variable), value, &ok));
}

void Frame::assignFloat(const char* variable, float value) {
    Bool16 ok = kFalse;
    ck(context_->AssignFloat(str(variable), value, &ok));
}

void Frame::assignVariable(const char* destination, const char* source) {
    Bool16 ok = kFalse;
    ck(context_->AssignVariable(str(destination), str(source), &ok));
}

void Frame::addAbortMethod(const char* method) {
    Bool16 ok = kFalse;
    ck(context_->AddAbortMethod(str(method), &ok));
}

void Frame::saveValues() {
    std::int32_t result = 0;
    ck(context_->SaveValues(&result));
}

void Frame::sendCommand(std::int16_t command) {
    std::int32_t result = 0;
    ck(context_->SendCommand(command, &result));
    check();
}

std::uint8_t Frame::send(std::int16_t command) {
    std::int32_t result = 0;
    ck(context_->Send(command, status_.get(), &result));
    // Comes before the status is read, so an aborted send never hands a response code to the body.
    check();
    std::uint8_t code = 0;
    ck(status_->Element(0, &code));
    return code;
}

void Frame::displayResponseStatus(std::int16_t command, std::int16_t code) {
    ck(context_->DisplayResponseStatus(command, code));
    check();
}

void Frame::setFloatValue(double value) {
    double result = 0;
    ck(context_->SetFloatValue(value, &result));
}

}  // namespace zeb::methods
