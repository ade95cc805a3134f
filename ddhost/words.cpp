/*
 * Holds ddhost's own words in five languages and builds a finished text from them. The table
 * kWords is indexed directly by the enum value of a Word, and a compile-time check keeps rows and
 * enum in step. word() turns a language name into a column through ref::languages(), takes the
 * text by way of translations() and fills its placeholders from left to right. The columns must
 * therefore stand in the order in which ref::languages() lists the languages.
 */
#include "ddhost/words.h"

#include <algorithm>
#include <array>

#include "refkernel/language.h"

namespace zeb::ddhost {

namespace {

// One row of the table. The member word is not needed for the lookup, which goes by position; it
// lets inOrder() prove that the row stands where its enum value points.
struct Entry {
    Word word;
    // Each row needs five texts. A shorter initializer still compiles and leaves null pointers at
    // the end, from which word() cannot build a string. Where a text has several placeholders,
    // each language must keep them in the same order, because they carry no numbers.
    std::array<const char*, 5> text;  // en, de, fr, it, kt (Japanese in Latin letters)
};

// clang-format off
constexpr Entry kWords[] = {
    {Word::NotValid, {"(not valid)", "(ungültig)", "(non valide)", "(non valido)", "(mukou)"}},
    {Word::NoValue, {"(no value)", "(kein Wert)", "(aucune valeur)", "(nessun valore)", "(atai nasi)"}},
    {Word::Null, {"(null)", "(null)", "(nul)", "(nullo)", "(nuru)"}},
    {Word::NotShown, {"(not shown)", "(nicht darstellbar)", "(non affichable)", "(non visualizzabile)", "(hyouzi dekimasenn)"}},
    {Word::NoSuchRow, {"{} (no such row)", "{} (keine solche Zeile)", "{} (ligne inexistante)", "{} (riga inesistente)", "{} (sonnzaisinai gyou)"}},
    {Word::NoTarget, {"(no target)", "(kein Ziel)", "(aucune cible)", "(nessuna destinazione)", "(rinnkusaki nasi)"}},
    {Word::NoSuchItem, {"{} (no such item in the kernel)", "{} (kein solches Element im Kernel)", "{} (élément absent du noyau)", "{} (elemento assente nel kernel)", "{} (ka-neruni nai aitemu)"}},
    {Word::Method, {"(method)", "(Methode)", "(méthode)", "(metodo)", "(mesoltudo)"}},
    {Word::EditDisplay, {"(edit display)", "(Eingabeanzeige)", "(affichage de saisie)", "(visualizzazione di immissione)", "(nyuuryoku hyouzi)"}},
    {Word::ItemOfKind, {"(item of kind {})", "(Element der Art {})", "(élément de type {})", "(elemento di tipo {})", "({} no aitemu)"}},
    {Word::Repeated, {"(contains itself: not expanded again)", "(enthält sich selbst: nicht erneut aufgeklappt)", "(se contient : pas redéveloppé)", "(contiene se stesso: non riespanso)", "(zisinnwo hukumu: saitennkaisimasenn)"}},
    {Word::EntryBelow, {"({} entry below)", "({} Eintrag darunter)", "({} entrée en dessous)", "({} voce sotto)", "(sitani {} koumoku)"}},
    {Word::EntriesBelow, {"({} entries below)", "({} Einträge darunter)", "({} entrées en dessous)", "({} voci sotto)", "(sitani {} koumoku)"}},
    {Word::Error, {"error", "Fehler", "erreur", "errore", "era-"}},
    {Word::Message, {"message", "Meldung", "message", "messaggio", "meltuse-zi"}},
    {Word::Yes, {"yes", "ja", "oui", "sì", "hai"}},
    {Word::No, {"no", "nein", "non", "no", "iie"}},
    {Word::None, {"(none)", "(keine)", "(aucune)", "(nessuna)", "(nasi)"}},
    {Word::NeitherReadNorWrite, {"(neither read nor write)", "(weder lesen noch schreiben)", "(ni lecture ni écriture)", "(né lettura né scrittura)", "(yomikakimo dekimasenn)"}},
    {Word::Empty, {"(empty)", "(leer)", "(vide)", "(vuota)", "(kara)"}},
    {Word::Nothing, {"(nothing)", "(nichts)", "(rien)", "(niente)", "(nasi)"}},
    {Word::NoReference, {"(no reference)", "(kein Verweis)", "(aucune référence)", "(nessun riferimento)", "(sannsyou nasi)"}},
    {Word::Constant, {"constant {}", "Konstante {}", "constante {}", "costante {}", "teisuu {}"}},
    {Word::Mask, {"mask {}", "Maske {}", "masque {}", "maschera {}", "masuku {}"}},
    {Word::IndexMark, {"[index]", "[Index]", "[index]", "[indice]", "[inndeltukusu]"}},
    {Word::InfoMark, {"[info]", "[Info]", "[info]", "[info]", "[zyouhou]"}},
    {Word::StatusClasses, {"[status classes {}]", "[Statusklassen {}]", "[classes d'état {}]", "[classi di stato {}]", "[sute-tasu kurasu {}]"}},
    {Word::Output, {"[output {}]", "[Ausgang {}]", "[sortie {}]", "[uscita {}]", "[syuturyoku {}]"}},
    {Word::Qualifiers, {"[qualifiers {}]", "[Qualifizierer {}]", "[qualificatifs {}]", "[qualificatori {}]", "[kuorifwaiya {}]"}},
    {Word::Size, {"size {}", "Größe {}", "taille {}", "dimensione {}", "saizu {}"}},
    {Word::Display, {"display {}", "Anzeige {}", "affichage {}", "visualizzazione {}", "hyouzi {}"}},
    {Word::Edit, {"edit {}", "Eingabe {}", "saisie {}", "immissione {}", "nyuuryoku {}"}},
    {Word::Range, {"range {} to {}", "Bereich {} bis {}", "plage {} à {}", "intervallo da {} a {}", "hanni {} ~ {}"}},
    {Word::Scaling, {"scaling {}", "Skalierung {}", "échelle {}", "scala {}", "suke-ringu {}"}},
    {Word::IndexesArray, {"indexes array {}", "Index in Array {}", "index du tableau {}", "indice dell'array {}", "hairetu {} no inndeltukusu"}},
    {Word::Label, {"label", "Bezeichnung", "libellé", "etichetta", "raberu"}},
    {Word::Help, {"help", "Hilfe", "aide", "aiuto", "herupu"}},
    {Word::Value, {"value", "Wert", "valeur", "valore", "atai"}},
    {Word::Type, {"type", "Typ", "type", "tipo", "taipu"}},
    {Word::Rows, {"rows", "Zeilen", "lignes", "righe", "gyou"}},
    {Word::Indexes, {"indexes", "Indizes", "index", "indici", "inndeltukusu"}},
    {Word::Unit, {"unit", "Einheit", "unité", "unità", "tanni"}},
    {Word::Handling, {"handling", "Zugriff", "accès", "accesso", "akusesu"}},
    {Word::Valid, {"valid", "gültig", "valide", "valido", "yuukou"}},
    {Word::Classes, {"classes", "Klassen", "classes", "classi", "kurasu"}},
    {Word::PreEditActions, {"pre-edit actions", "vor Eingabe", "avant saisie", "prima di immissione", "nyuuryokumae"}},
    {Word::PostEditActions, {"post-edit actions", "nach Eingabe", "après saisie", "dopo immissione", "nyuuryokugo"}},
    {Word::PostReadActions, {"post-read actions", "nach Lesen", "après lecture", "dopo lettura", "yomitorigo"}},
    {Word::PostWriteActions, {"post-write actions", "nach Schreiben", "après écriture", "dopo scrittura", "kakikomigo"}},
    {Word::Number, {"number", "Nummer", "numéro", "numero", "banngou"}},
    {Word::Operation, {"operation", "Vorgang", "opération", "operazione", "sousa"}},
    {Word::TransactionRequest, {"transaction {} request", "Transaktion {} Anfrage", "transaction {} requête", "transazione {} richiesta", "torannzakusyonn {} rikuesuto"}},
    {Word::TransactionReply, {"transaction {} reply", "Transaktion {} Antwort", "transaction {} réponse", "transazione {} risposta", "torannzakusyonn {} outou"}},
    {Word::ResponseCodes, {"response codes", "Antwortcodes", "codes de réponse", "codici di risposta", "outou ko-do"}},
    {Word::Entries, {"entries", "Einträge", "entrées", "voci", "koumoku"}},
    {Word::Elements, {"elements", "Elemente", "éléments", "elementi", "youso"}},
    {Word::Members, {"members", "Mitglieder", "membres", "membri", "mennba-"}},
    {Word::Watch, {"watch", "beobachtet", "surveille", "osserva", "kannsi"}},
    {Word::Update, {"update", "aktualisiert", "met à jour", "aggiorna", "kousinn"}},
    {Word::Messages, {"messages", "Meldungen", "messages", "messaggi", "meltuse-zi"}},
    {Word::MenuCommand, {"menu command", "Menübefehl", "commande de menu", "comando di menu", "menyu- komanndo"}},
    {Word::SuppliedBy, {"supplied by", "geliefert von", "fourni par", "fornito da", "teikyoumoto"}},
    {Word::TheKernel, {"the kernel: no item of the description", "dem Kernel: kein Element der Beschreibung", "le noyau : aucun élément de la description", "il kernel: nessun elemento della descrizione", "ka-neru: setumeisyono aitemudehaarimasenn"}},
};
// clang-format on

constexpr bool inOrder() {
    // Count stands last in the enum, so its value is the number of words. A word added to the enum
    // without a row, or a row without a word, fails here.
    if (std::size(kWords) != static_cast<std::size_t>(Word::Count)) return false;
    // Equal sizes do not rule out two swapped rows or a doubled one, so each row is also compared
    // with its own index.
    for (std::size_t i = 0; i < std::size(kWords); ++i)
        if (static_cast<std::size_t>(kWords[i].word) != i) return false;
    return true;
}
// Stops the build on a mismatch, so translations() can index the table without a search or a check
// at run time.
static_assert(inOrder(), "one entry per word, in the order of Word");

}  // namespace

// The pointer leads to the first of five texts in static storage, so it stays valid for the whole
// run. The length is not passed along, and Word::Count must not be given here since it has no row.
const char* const* translations(Word w) { return kWords[static_cast<std::size_t>(w)].text.data(); }

// Takes any number of args: surplus ones are dropped, and placeholders without an arg stay in the
// text as "{}".
std::string word(Word w, std::string_view language, std::initializer_list<std::string_view> args) {
    const auto langs = ref::languages();
    const auto at = std::find(langs.begin(), langs.end(), language);
    // An unknown language gives end(), which must not become a column number, so it falls back to
    // column 0, English. For a known one the distance from the start is the column, which requires
    // that ref::languages() lists no more than the five languages of a row.
    const std::size_t column = at == langs.end() ? 0 : static_cast<std::size_t>(at - langs.begin());
    // A copy, since the replacements below change the text while the table is constant.
    std::string out = translations(w)[column];
    // Where the search for the next placeholder starts; it moves behind each inserted arg.
    std::size_t from = 0;
    for (std::string_view arg : args) {
        const std::size_t hole = out.find("{}", from);
        if (hole == std::string::npos) break;
        // Word::Range in English with "0" and "100": the first hole of "range {} to {}" is at 6,
        // giving "range 0 to {}" and from = 7; the second is then found at 11, giving "range 0 to
        // 100".
        out.replace(hole, 2, arg);
        // Going on behind the inserted text keeps a "{}" inside an arg, such as a name, from being
        // taken as the next placeholder.
        from = hole + arg.size();
    }
    return out;
}

}  // namespace zeb::ddhost
