/*
 * Converts between vault types, the save dialog's filter strings and file extensions, and decides
 * the path and type a Save As writes. SaveTargetFor and ProposedSaveName both rely on TypeNamedBy,
 * which compares a name's last suffix, ignoring case, with ExtensionOf for each type.
 */
#include "save_type.h"

#include <QFileInfo>

namespace kelmora::ui {

const QString kScrambledFilter = QStringLiteral("Kelmora Datei (*.kel)");
const QString kEncryptedFilter = QStringLiteral("Kelmora Tresor, verschlüsselt (*.kelx)");

QString FilterOf(TVaultType type) {
    // Every type other than Encrypted maps to the scrambled filter.
    return type == TVaultType::Encrypted ? kEncryptedFilter : kScrambledFilter;
}

TVaultType TypeOfFilter(const QString& filter) {
    // Any string other than the scrambled filter, unknown text included, yields Encrypted.
    return filter == kScrambledFilter ? TVaultType::Scrambled : TVaultType::Encrypted;
}

QString ExtensionOf(TVaultType type) {
    return type == TVaultType::Encrypted ? QStringLiteral("kelx") : QStringLiteral("kel");
}

namespace {

// The type a file name's extension names, if it names one.
bool TypeNamedBy(const QString& name, TVaultType& type) {
    // suffix() is the text after the last dot, so "a.b.KELX" gives "KELX", which matches "kelx".
    const QString suffix = QFileInfo(name).suffix();
    for (const TVaultType t : {TVaultType::Scrambled, TVaultType::Encrypted}) {
        if (suffix.compare(ExtensionOf(t), Qt::CaseInsensitive) == 0) {
            type = t;
            return true;
        }
    }
    return false;
}

}  // namespace

TSaveTarget SaveTargetFor(const QString& chosen, TVaultType chosenInBox) {
    TVaultType named = chosenInBox;
    // For example, "konto.KEL" with Encrypted chosen in the box is written as Scrambled, and the
    // path is left unchanged.
    if (TypeNamedBy(chosen, named)) return {chosen, named};
    // A name like "konto." has an empty extension as well as none.
    if (QFileInfo(chosen).suffix().isEmpty() && !chosen.endsWith(u'.'))
        return {chosen + u'.' + ExtensionOf(chosenInBox), chosenInBox};
    // For example, "konto" with Encrypted becomes "konto.kelx", while "konto.txt" and "konto."
    // stay as typed and take the box's type.
    return {chosen, chosenInBox};
}

QString ProposedSaveName(const QString& file, TVaultType type) {
    const QFileInfo info(file);
    TVaultType named = type;
    // For example, "/x/tresor.kel" with Encrypted gives "tresor", and with Scrambled gives
    // "tresor.kel". The folder is dropped in both cases, and completeBaseName keeps inner dots, so
    // "a.b.kel" gives "a.b".
    if (TypeNamedBy(info.fileName(), named) && named != type) return info.completeBaseName();
    return info.fileName();
}

}  // namespace kelmora::ui
