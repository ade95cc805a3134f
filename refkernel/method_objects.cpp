// The kernel's method objects: class flags, methods, method-local text
// buffers and keyed collections.
#include "refkernel/object_impl.h"

namespace zeb::ref {

using namespace detail;

ZEB_REF_ITEM_VIEW_IMPL(Method)

// ---- methods -------------------------------------------------------------------

HRESULT MethodClassFlags::put_Flag(std::int32_t* index, Bool16 value) noexcept {
    if (!index) return E_POINTER;
    return guarded([&] { flags_[*index] = value != 0; });
}

Method::Method(Context* ctx) : ItemBase(ctx, "Method"), classes_(make<MethodClassFlags>(ctx)) {}
ZEB_SET_TEXT(Method, put_Label, label_)
ZEB_SET_TEXT(Method, put_Help, help_)
HRESULT Method::get_Classes(IDDMethodClassFlags** out) noexcept {
    // Hands out the same flags object on every call, so what a caller sets there is set for this
    // method.
    return giveOut(Ptr<IDDMethodClassFlags>(classes_.get()), out);
}
HRESULT Method::put_Valid(Bool16 valid) noexcept {
    valid_ = valid != 0;
    return S_OK;
}
HRESULT Method::get_Valid(Bool16* out) noexcept {
    // Until put_Valid is called, valid_ is empty and validInitial_ answers. After that the set
    // value wins, even when it is false.
    if (!out) return E_POINTER;
    *out = valid_.value_or(validInitial_) ? kTrue : kFalse;
    return S_OK;
}
HRESULT StringBuffer::Dimension(std::int32_t size) noexcept {
    if (size < 0) return publish(ComError{E_INVALIDARG, "Kernel.StringBuffer", "negative size"});
    size_ = size;
    // Keeps the rule that the text never has more bytes than size_. Shrinking from 10 to 4 cuts a
    // longer text at once; growing adds nothing to it.
    if (text_.size() > static_cast<std::size_t>(size_)) text_.resize(static_cast<std::size_t>(size_));
    return S_OK;
}
HRESULT StringBuffer::get_Text(BStr* out) noexcept { return giveText(text_, out); }
HRESULT StringBuffer::put_Text(Str text) noexcept {
    return guarded([&] {
        text_ = utf8Text(text);
        if (text_.size() > static_cast<std::size_t>(size_)) text_.resize(static_cast<std::size_t>(size_));
    });
}
// Skips the text conversion of put_Text, because status bytes are not text and may be zero. With a
// size of 2, the first two of three bytes are kept.
void StringBuffer::putBytes(std::string_view bytes) { text_ = bytes.substr(0, static_cast<std::size_t>(size_)); }
HRESULT StringBuffer::Element(std::int32_t index, std::uint8_t* value) noexcept {
    if (!value) return E_POINTER;
    // The limit is the dimension, not the length of the text. With size 10 and text "abc", index 5
    // reads as 0 and index 10 is an error.
    if (index < 0 || index >= size_)
        return publish(ComError{E_INVALIDARG, "Kernel.StringBuffer", "index out of range"});
    *value = static_cast<std::size_t>(index) < text_.size()
                 ? static_cast<std::uint8_t>(text_[static_cast<std::size_t>(index)])
                 : 0;
    return S_OK;
}
HRESULT KeyedCollection::Add(const Variant& item, Str key) noexcept {
    return guarded([&] {
        std::string k = utf8Text(key);
        // Refusing a held key keeps keys unique, so the first match in get_Item is the sole one.
        // Appending keeps the order of adding, on which get_Key's index relies.
        for (auto& [name, v] : items_)
            if (name == k) throw ComError{E_INVALIDARG, "Kernel.KeyedCollection", "key already held: " + k};
        items_.emplace_back(std::move(k), Var(item));
    });
}
HRESULT KeyedCollection::get_Count(std::int32_t* out) noexcept {
    if (!out) return E_POINTER;
    *out = static_cast<std::int32_t>(items_.size());
    return S_OK;
}
HRESULT KeyedCollection::get_Item(Str key, Variant* out) noexcept {
    // The error source is given here once, so the errors thrown inside leave theirs empty.
    return guarded("Kernel.KeyedCollection", [&] {
        if (!out) throw ComError{E_POINTER, "", "no place for the result"};
        const std::string k = utf8Text(key);
        // The caller gets a copy, and the collection keeps its item.
        for (auto& [name, v] : items_)
            if (name == k) return ck(RtVariantCopy(out, &v.raw()));
        throw ComError{ZEB_E_NOTFOUND, "", "no item with key " + std::string(k)};
    });
}
HRESULT KeyedCollection::get_Key(std::int32_t index, BStr* out) noexcept {
    if (!out) return E_POINTER;
    if (index < 0 || static_cast<std::size_t>(index) >= items_.size())
        return publish(ComError{E_INVALIDARG, "Kernel.KeyedCollection", "no key at " + std::to_string(index)});
    return detail::giveText(items_[static_cast<std::size_t>(index)].first, out);
}
}  // namespace zeb::ref
