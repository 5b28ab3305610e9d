/*
 * TLineAccessible presents a QLineEdit to screen readers straight from the field's live state:
 * text, caret, selection and character boxes are read from the field on every call, and offsets
 * from callers are clamped to 0..characterCount() first. Every change (a Value set through
 * setText, deleteText, insertText) goes through replaceText, which selects the range and lets the
 * field delete or insert. The editable-text interface is offered only while the field is not
 * read-only, and replaceText refuses changes to a read-only field as well.
 */
#include "accessible_line.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <algorithm>

namespace kelmora::ui {

TLineAccessible::TLineAccessible(QLineEdit* edit) : QAccessibleWidget(edit, QAccessible::EditableText) {}

QLineEdit* TLineAccessible::Edit() const { return static_cast<QLineEdit*>(widget()); }

// With text "abc", -2 becomes 0 and 9 becomes 3, so no caller's offset reaches the field out of
// range.
int TLineAccessible::Clamp(int offset) const { return std::clamp(offset, 0, characterCount()); }

QString TLineAccessible::text(QAccessible::Text t) const {
    return t == QAccessible::Value ? Edit()->text() : QAccessibleWidget::text(t);
}

void TLineAccessible::setText(QAccessible::Text t, const QString& text) {
    if (t == QAccessible::Value)
        replaceText(0, characterCount(), text);
    else
        QAccessibleWidget::setText(t, text);
}

QAccessible::State TLineAccessible::state() const {
    QAccessible::State s = QAccessibleWidget::state();
    // Both flags follow isReadOnly, whatever the base class reported.
    s.editable = !Edit()->isReadOnly();
    s.readOnly = Edit()->isReadOnly();
    s.selectableText = true;
    return s;
}

void* TLineAccessible::interface_cast(QAccessible::InterfaceType t) {
    if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    // A screen reader takes a field that offers changes for one that can
    // be typed into, whatever its state says.
    if (t == QAccessible::EditableTextInterface && !Edit()->isReadOnly())
        return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
}

void TLineAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = 0;
    // The field has at most one selection; any other index, or no selected text, answers 0, 0.
    if (selectionIndex != 0 || !Edit()->hasSelectedText()) return;
    *startOffset = Edit()->selectionStart();
    *endOffset = Edit()->selectionEnd();
}

int TLineAccessible::selectionCount() const { return Edit()->hasSelectedText() ? 1 : 0; }

void TLineAccessible::addSelection(int startOffset, int endOffset) { setSelection(0, startOffset, endOffset); }

void TLineAccessible::removeSelection(int selectionIndex) {
    if (selectionIndex == 0) Edit()->deselect();
}

void TLineAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
    if (selectionIndex != 0) return;
    const int start = Clamp(startOffset);
    // The length is end minus start, so a reversed range gives a negative length, which QLineEdit
    // selects backwards from start: start 5, end 2 gives setSelection(5, -3).
    Edit()->setSelection(start, Clamp(endOffset) - start);
}

int TLineAccessible::cursorPosition() const { return Edit()->cursorPosition(); }

void TLineAccessible::setCursorPosition(int position) { Edit()->setCursorPosition(Clamp(position)); }

QString TLineAccessible::text(int startOffset, int endOffset) const {
    const int start = Clamp(startOffset);
    const int end = Clamp(endOffset);
    // A reversed or empty range gives an empty string: for "abcdef", 4..2 gives "".
    return end > start ? Edit()->text().mid(start, end - start) : QString();
}

int TLineAccessible::characterCount() const { return static_cast<int>(Edit()->text().size()); }

QRect TLineAccessible::characterRect(int offset) const {
    QLineEdit* edit = Edit();
    const QString text = edit->text();
    offset = Clamp(offset);
    // Measured from where the field draws its cursor, so its scrolling is
    // taken into account.
    const QRect cursor = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const QFontMetrics metrics(edit->font());
    // The x of a character is the cursor's x moved by the text width between the cursor and that
    // offset: cursor centre 40, cursor at 3, offset 5 gives 40 + advance(5 chars) - advance(3
    // chars).
    const int x = cursor.center().x() + metrics.horizontalAdvance(text, offset) -
                  metrics.horizontalAdvance(text, edit->cursorPosition());
    // An offset at the end of the text has no character, so its box has width 0.
    const int width = offset < text.size() ? metrics.horizontalAdvance(text.at(offset)) : 0;
    const QRect local(x, cursor.y(), width, cursor.height());
    return QRect(edit->mapToGlobal(local.topLeft()), local.size());
}

int TLineAccessible::offsetAtPoint(const QPoint& point) const {
    return Edit()->cursorPositionAt(Edit()->mapFromGlobal(point));
}

void TLineAccessible::scrollToSubstring(int startIndex, int endIndex) {
    // Each caret move scrolls the field to show it; the start comes last, so it is the part left
    // shown and the caret ends there.
    Edit()->setCursorPosition(Clamp(endIndex));
    Edit()->setCursorPosition(Clamp(startIndex));
}

QString TLineAccessible::attributes(int, int* startOffset, int* endOffset) const {
    *startOffset = 0;
    *endOffset = characterCount();
    // One run over the whole text, with no attributes.
    return {};
}

void TLineAccessible::deleteText(int startOffset, int endOffset) { replaceText(startOffset, endOffset, {}); }

void TLineAccessible::insertText(int offset, const QString& text) { replaceText(offset, offset, text); }

void TLineAccessible::replaceText(int startOffset, int endOffset, const QString& text) {
    if (Edit()->isReadOnly()) return;
    const int start = Clamp(startOffset);
    // A reversed range collapses to an insertion point: start 4, end 1 becomes 4..4.
    const int end = std::max(start, Clamp(endOffset));
    if (start == end && text.isEmpty()) return;
    // Selecting first makes del() remove exactly the range and insert() replace it.
    Edit()->setSelection(start, end - start);
    if (text.isEmpty())
        Edit()->del();
    else
        Edit()->insert(text);
}

}  // namespace kelmora::ui
