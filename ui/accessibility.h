// What a screen reader is told about the program's own containers: a panel
// that groups controls is a group with a German name, not an unnamed
// filler or frame.
#pragma once

class QLineEdit;
class QWidget;

namespace kelmora::ui {

// Marks a container as a named group for screen readers.
void MarkAsGroup(QWidget* container, const char16_t* name);

// From here on, Qt's events to screen readers are looked over before they
// go out. What a field that hides its text tells in its change events is
// the mask it shows, never a typed character: Qt's own events carry the
// real text, and every program on the accessibility bus may listen. A list
// or table that does not have the focus does not claim it when its current
// item changes (a search list refilled while one types in the search
// field), and a field that does not have it says nothing of its caret or
// name. Called wherever such a field or view is made; acts once.
void FilterEventsForScreenReaders();

// A read-only field that shows a secret (a generated password): read out
// to a screen reader that asks for it, as a text to read, not to type in;
// its change events carry no text, as for a field that hides its text.
void MarkAsSecretText(QLineEdit* field);

}  // namespace kelmora::ui
