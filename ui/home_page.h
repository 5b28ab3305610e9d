/*
 * Gives the program's home page both as a link to open and as the shorter text shown for it.
 */
#pragma once

#include <QString>
#include <QUrl>

namespace kelmora::ui {

inline QUrl HomePageUrl() { return QUrl(QStringLiteral("https://www.brenvik.example/")); }
inline QString HomePageCaption() { return QStringLiteral("www.brenvik.example"); }

}  // namespace kelmora::ui
