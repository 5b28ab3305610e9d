// What a screen reader is told about the program's own containers: a panel
// that groups controls is a group with a German name, not an unnamed
// filler or frame.
#pragma once

class QWidget;

namespace kelmora::ui {

// Marks a container as a named group for screen readers.
void MarkAsGroup(QWidget* container, const char16_t* name);

}  // namespace kelmora::ui
