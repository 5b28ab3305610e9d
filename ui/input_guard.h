// What a person may put into a single-line field of the program: text the
// vault can store, on one line. Typed and pasted text is filtered here, at
// the field, so every way of inserting (keys, paste, drop, undo) is covered.
#pragma once

#include <QString>
#include <QValidator>

#include "secure_memory.h"

class QLineEdit;

namespace kelmora::ui {

class TInputGuard : public QValidator {
    Q_OBJECT
public:
    // Installs itself as the field's validator.
    explicit TInputGuard(QLineEdit* edit);

    // Of each insertion only the text before its first line break is kept,
    // control characters are dropped, and an insertion with a character that
    // Windows-1252 cannot store is refused whole, with a beep and a tooltip
    // that names the character. Text the field already held stays as it is.
    State validate(QString& input, int& pos) const override;

    // For text the program sets (a value from a file): taken exactly as it is.
    void SetTextExactly(const QString& text);

    // Wipes the copy of the field's text the guard keeps (a password).
    void Forget();

    // "Das Zeichen „Ł“ kann nicht gespeichert werden."
    static QString RefusalText(const QString& character);
    // The same for a field that hides its text: without the character.
    static QString HiddenRefusalText();

private:
    QStringView Accepted() const;
    void Accept(QStringView text) const;

    QLineEdit* edit_;
    // What the field held after the last accepted change; the difference to
    // it is what was just inserted. A copy of its own, in locked memory: a
    // string sharing the field's text would make every keystroke copy the
    // field's text to a new place and leave the old one behind unwiped.
    mutable TSecret accepted_;
    bool exact_ = false;
};

// Overwrites a string's characters where they lie, in every string that
// shares them, and whatever its buffer held beyond them (characters
// deleted since); text in read-only memory is left as it is.
void WipeText(const QString& text);

// The guard of a field, if it has one.
TInputGuard* InputGuardOf(QLineEdit* edit);

}  // namespace kelmora::ui
