// ddhost's own words in what `show` and `menu` print (field names, marks
// such as "(not valid)", placeholders such as "(no value)"), in each
// language that the description's texts carry. The description's own texts
// and the names of codes are not words of ddhost: they are shown as they are.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace zeb::ddhost {

enum class Word {
    // marks and placeholders
    NotValid,
    NoValue,
    Null,
    NotShown,
    NoSuchRow,
    NoTarget,
    NoSuchItem,
    Method,
    EditDisplay,
    ItemOfKind,
    Repeated,
    EntryBelow,
    EntriesBelow,
    Error,
    Message,
    Yes,
    No,
    None,
    NeitherReadNorWrite,
    Empty,
    Nothing,
    NoReference,
    Constant,
    Mask,
    IndexMark,
    InfoMark,
    StatusClasses,
    Output,
    Qualifiers,
    Size,
    Display,
    Edit,
    Range,
    Scaling,
    IndexesArray,
    // the fields of `show`
    Label,
    Help,
    Value,
    Type,
    Rows,
    Indexes,
    Unit,
    Handling,
    Valid,
    Classes,
    PreEditActions,
    PostEditActions,
    PostReadActions,
    PostWriteActions,
    Number,
    Operation,
    TransactionRequest,
    TransactionReply,
    ResponseCodes,
    Entries,
    Elements,
    Members,
    Watch,
    Update,
    Messages,
    MenuCommand,
    SuppliedBy,
    TheKernel,
    Count
};

// The word in a language of `ref::languages()` (English for any other),
// each "{}" in it replaced by the next of `args`.
std::string word(Word w, std::string_view language, std::initializer_list<std::string_view> args = {});

// The word in each language, in the order of `ref::languages()`.
const char* const* translations(Word w);

}  // namespace zeb::ddhost
