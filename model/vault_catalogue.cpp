/*
 * Builds, on first use, one immutable table of the 18 categories, converting each UTF-8 source
 * literal to Windows-1252 bytes and aborting if a literal has no such form. Fill copies a
 * category's entry names and field labels into its fixed-size record and sets the counts from the
 * list lengths. FillNumbered reuses Fill with no listed entries and then generates twenty numbered
 * ones. Every public lookup reads that single instance, and EntryShownFor resolves a caption
 * repeated within one category to its last occurrence.
 */
#include "vault_catalogue.h"

#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>

#include "text_1252.h"

namespace kelmora {
namespace {

// The tables below are written in UTF-8 so that the source stays readable.
std::string ToWindows1252(std::string_view utf8) {
    std::optional<std::string> text = Windows1252OfUtf8(utf8);
    // A catalogue text outside Windows-1252 would be a programming error.
    if (!text) std::abort();
    // Moves the converted string out of the optional rather than copying it.
    return *std::move(text);
}

// Source form of one category, with every text in UTF-8.
struct RawCategory {
    const char* name;
    std::initializer_list<const char*> entries;
    std::initializer_list<const char*> labels;
};

// Names and records are indexed by the same category number.
struct Catalogue {
    std::array<std::string, kCategoryCount> names;
    std::array<TCategoryRecord, kCategoryCount> records;
};

// Each list must fit its record: at most kMaxEntries entries and kMaxFields labels, because they
// are written by index into fixed arrays. Slots past the counts stay empty strings.
void Fill(Catalogue& cat, int c, const RawCategory& raw) {
    cat.names[c] = ToWindows1252(raw.name);
    TCategoryRecord& rec = cat.records[c];
    rec.EntryCount = static_cast<int32_t>(raw.entries.size());
    int i = 0;
    for (const char* e : raw.entries) rec.EntryNames[i++] = ToWindows1252(e);
    rec.FieldCount = static_cast<int32_t>(raw.labels.size());
    i = 0;
    for (const char* l : raw.labels) rec.FieldLabels[i++] = ToWindows1252(l);
}

void FillNumbered(Catalogue& cat, int c, const char* name,
                  std::initializer_list<const char*> labels) {
    // Fill sets the name, the labels and an entry count of zero, and the lines below then replace
    // that count. The generated names are plain ASCII, identical in Windows-1252, so they skip
    // conversion.
    Fill(cat, c, RawCategory{name, {}, labels});
    TCategoryRecord& rec = cat.records[c];
    rec.EntryCount = 20;
    for (int i = 0; i < 20; ++i) rec.EntryNames[i] = "Eintrag " + std::to_string(i + 1);
}

Catalogue Build() {
    Catalogue cat;
    Fill(cat, 0, {"Allgemeine Computer-Paßwörter",
                  {"Bildschirmschoner-Paßwort", "Datensicherungspaßwort", "Netzwerkanmeldung",
                   "BIOS-Paßwort", "PGP-Signatur", "Mini-Datenbank/Rechner Code"},
                  {"Paßwort"}});
    Fill(cat, 1, {"Online-Paßwörter",
                  {"AOL (Alias)", "CompuServe", "T-Online", "Internet-Provider 1",
                   "Internet-Provider 2", "Internet-Provider 3", "Internet-Provider 4",
                   "Internet-Provider 5", "Home-Banking", "Online-Bücherdienst", "Online-Klub 1",
                   "Online-Klub 2", "Online-Klub 3", "E-Mail-Konten", "Online-Shopping", "FTP 1",
                   "FTP 2", "Mailbox", "Webseite 1", "Webseite 2", "Webseite 3", "Webseite 4"},
                  {"Benutzername", "Paßwort"}});
    Fill(cat, 2, {"ICQ Paßwort", {"ICQ"}, {"Paßwort", "UIN"}});
    Fill(cat, 3, {"Eurofile-Transfer",
                  {"Eurofile-Transfer"},
                  {"Benutzername", "Paßwort", "Tel.-Nr. des Rechners"}});
    Fill(cat, 4, {"IRC Daten",
                  {"IRC 1", "IRC 2", "IRC 3", "IRC 4", "IRC 5"},
                  {"Username", "Nickname", "Paßwort", "Servername", "Port (4-stellig)",
                   "Channel"}});
    Fill(cat, 5, {"Electronic Cash",
                  {"EC-Karte", "Kreditkarte 1", "Kreditkarte 2", "Kreditkarte 3",
                   "Tankstellenkarte", "Kaufhaus-Einkaufskarte"},
                  {"PIN-Code", "Ablaufdatum"}});
    // "Telnr. für Pay-TV" appears twice here, as entries 10 and 12, so EntryShownFor maps both to
    // 12.
    Fill(cat, 6, {"Persönliche Paßwörter",
                  {"Türkombination", "Eigene Telefonnummer", "Autoradio Code", "Tresorkombination",
                   "Bank 1: Kontonummer und BLZ", "Bank 2: Kontonummer und BLZ",
                   "Bank 3: Kontonummer und BLZ", "Anrufbeantworter Abfragecode",
                   "Alarmanlage Code", "D-Box Schlüsselnr.", "Telnr. für Pay-TV",
                   "Premiere Schlüsselnr.", "Telnr. für Pay-TV", "Kofferschloß", "Fahrradschloß",
                   "Spint-Schloß", "American Express Traveller Cheques Seriennummern"},
                  {"Wert"}});
    Fill(cat, 7, {"Geschäftlich",
                  {"Arbeitgeber Tel. gesch", "Arbeitgeber Tel. privat", "Türkombination",
                   "Fotokopierer Usercode für Kostenstelle"},
                  {"Wert"}});
    Fill(cat, 8, {"Handy",
                  {"Mobiltelefon 1", "Mobiltelefon 2", "Mobiltelefon 3"},
                  {"Pin1", "Pin2", "Super-Pin", "Seriennr.", "IMEI", "Providernr.",
                   "Eigene Rufnr."}});
    Fill(cat, 9, {"Versicherungen",
                  {"Autoversicherung", "Rechtsschutzversicherung", "Hausratversicherung",
                   "Private Haftpflichtversicherung", "Lebensversicherung"},
                  {"Scheinnumer", "Anschrift", "Telefon", "Nottelefon"}});
    Fill(cat, 10, {"Schlüsselnummern",
                   {"Auto 1", "Auto 2", "Haustür", "Wohnungstür", "Garage"},
                   {"Schlüsselnummer"}});
    Fill(cat, 11, {"Kindersicherungen", {"Fernseher", "Mikrowelle", "Backofen"}, {"Code"}});
    Fill(cat, 12, {"Wichtige Telefonnummern 1",
                   {"Polizei", "Feuerwehr", "Telefonseelsorge", "Giftzentrale", "Hausarzt",
                    "Ärztlicher Notdienst", "Apothekennotdienst", "Vermieter", "Restaurant",
                    "Kino"},
                   {"Tel. Nr."}});
    Fill(cat, 13, {"Wichtige Telefonnummern 2",
                   {"Krankenkasse", "Arbeitsamt", "Sozialamt", "Versicherungsanstalt"},
                   {"Tel. Nr.", "Anschrift", "Mitglieds-/Stamm Nr."}});
    Fill(cat, 14, {"Mitgliedschaften",
                   {"ADAC", "Sportverein", "Verein 1", "Verein 2"},
                   {"Mitgliedsnummer"}});
    FillNumbered(cat, 15, "Benutzerdefiniert 1", {"Feldname", "Paßwort"});
    FillNumbered(cat, 16, "Benutzerdefiniert 2", {"Feldname", "Paßwort 1", "Paßwort 2"});
    FillNumbered(cat, 17, "Benutzerdefiniert 3",
                 {"Feldname", "Paßwort 1", "Paßwort 2", "Paßwort 3"});
    return cat;
}

const Catalogue& Instance() {
    // This function-local static is built once, thread-safely, on the first call of any lookup; an
    // abort from a bad literal happens at that moment.
    static const Catalogue cat = Build();
    return cat;
}

}  // namespace

int32_t CategoryCount() { return kCategoryCount; }

// at() throws std::out_of_range for c outside 0 to 17. A negative c becomes a huge index after the
// cast and throws as well.
const std::string& CategoryName(int32_t c) { return Instance().names.at(static_cast<std::size_t>(c)); }

const TCategoryRecord& CategoryRecord(int32_t c) {
    return Instance().records.at(static_cast<std::size_t>(c));
}

// e must be an entry of category c; only c is range-checked, by CategoryRecord.
int32_t EntryShownFor(int32_t c, int32_t e) {
    const TCategoryRecord& rec = CategoryRecord(c);
    int32_t shown = e;
    // Only later entries are scanned, and each match overwrites shown, so the last duplicate wins.
    // For category 6, e = 10 yields 12, and e = 12 finds nothing after it and yields 12 itself.
    for (int32_t k = e + 1; k < rec.EntryCount; ++k)
        if (rec.EntryNames[k] == rec.EntryNames[e]) shown = k;
    return shown;
}

}  // namespace kelmora
