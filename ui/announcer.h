// A short message for screen readers that does not move the focus: that
// the vault is locked or unlocked, a node opened, a character refused, how
// many places a search found. Qt 6.4 has no announcement of its own; a
// notification of the window that appears is what screen readers read out
// as it comes.
#pragma once

class QString;
class QWidget;

namespace kelmora::ui {

// Says text to screen readers, on behalf of the window of widget. Every
// program on the accessibility bus hears it: a value of the vault only
// where the person asked for that value by keys, as the grid tells the
// current value on Left and Right. The words are gone once said.
void Announce(QWidget* widget, const QString& text);

}  // namespace kelmora::ui
