// Which type a save writes, and what Save As proposes. The encrypted type
// is the one proposed unless the vault at hand is of the scrambled type;
// a name the person typed with a type's extension gets that type.
#pragma once

#include <QString>

#include "vault_file.h"

namespace kelmora::ui {

extern const QString kScrambledFilter;  // "Kelmora Datei (*.kel)"
extern const QString kEncryptedFilter;  // "Kelmora Tresor, verschlüsselt (*.kelx)"

QString FilterOf(TVaultType type);
// The type of a filter of the save dialog's box.
TVaultType TypeOfFilter(const QString& filter);
QString ExtensionOf(TVaultType type);  // "kel" or "kelx", without the dot

struct TSaveTarget {
    QString path;
    TVaultType type;
};

// A name ending in ".kel" or ".kelx" (in any case) is written as that
// type, whatever the box shows: what a person typed is what they meant. Any
// other name gets the type chosen in the box, and a name without an
// extension that type's extension.
TSaveTarget SaveTargetFor(const QString& chosen, TVaultType chosenInBox);

// The name Save As proposes for the vault last opened or saved as file:
// its own name, or without its extension when that names the other type.
QString ProposedSaveName(const QString& file, TVaultType type);

}  // namespace kelmora::ui
