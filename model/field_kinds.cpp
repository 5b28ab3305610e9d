#include "field_kinds.h"

#include <string_view>

#include "vault_catalogue.h"

namespace kelmora {
namespace {

struct TLabelKind {
    std::string_view label;  // Windows-1252
    TFieldKind kind;
};

// Every label of the catalogue, reviewed one by one; a label not here is
// no secret (addresses, telephone and member numbers, dates, servers).
constexpr TLabelKind kLabels[] = {
    {"Pa\xDF" "wort", TFieldKind::Password},
    {"Pa\xDF" "wort 1", TFieldKind::Password},
    {"Pa\xDF" "wort 2", TFieldKind::Password},
    {"Pa\xDF" "wort 3", TFieldKind::Password},
    {"Benutzername", TFieldKind::UserName},
    {"Username", TFieldKind::UserName},
    {"PIN-Code", TFieldKind::Pin},
    {"Pin1", TFieldKind::Pin},
    {"Pin2", TFieldKind::Pin},
    {"Super-Pin", TFieldKind::Pin},
    {"Code", TFieldKind::Pin},
};

// The entries of "Persönliche Paßwörter" and "Geschäftlich", whose one
// field "Wert" holds a code for some and a number for others.
constexpr std::string_view kCodeEntries[] = {
    "T\xFCrkombination",
    "Autoradio Code",
    "Tresorkombination",
    "Anrufbeantworter Abfragecode",
    "Alarmanlage Code",
    "Kofferschlo\xDF",
    "Fahrradschlo\xDF",
    "Spint-Schlo\xDF",
    "Fotokopierer Usercode f\xFCr Kostenstelle",
};

}  // namespace

TFieldKind KindOfField(int32_t category, int32_t entry, int32_t field) {
    if (!IsValidCategory(category)) return TFieldKind::Other;
    const TCategoryRecord& rec = CategoryRecord(category);
    if (entry < 0 || entry >= rec.EntryCount || field < 0 || field >= rec.FieldCount)
        return TFieldKind::Other;
    const std::string& label = rec.FieldLabels[field];
    if (label == "Wert") {
        for (const std::string_view code : kCodeEntries)
            if (rec.EntryNames[entry] == code) return TFieldKind::Pin;
        return TFieldKind::Other;
    }
    for (const TLabelKind& k : kLabels)
        if (label == k.label) return k.kind;
    return TFieldKind::Other;
}

}  // namespace kelmora
