#include "no_settings.h"

#include <QSettings>

namespace kelmora::ui {

void KeepNoSettings() {
    // /dev/null is a device on every system, never a folder, so nothing
    // can be created below it, not even by root; reading finds nothing.
    const QString nowhere = QStringLiteral("/dev/null/kelmora-keeps-no-settings");
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, nowhere);
}

}  // namespace kelmora::ui
