#include "input_guard.h"

#include <QApplication>
#include <QLineEdit>
#include <QToolTip>
#include <algorithm>
#include <cstring>

#include "announcer.h"
#include "secure_memory.h"
#include "text_codec.h"

namespace kelmora::ui {
namespace {

bool IsControl(QChar ch) { return ch.unicode() < 0x20 || ch.unicode() == 0x7F; }
bool IsLineBreak(QChar ch) { return ch == u'\n' || ch == u'\r'; }

// The whole character at i, a surrogate pair included, for the message.
QString CharacterAt(const QString& text, qsizetype i) {
    if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        return text.mid(i, 2);
    return text.mid(i, 1);
}

void TellRefused(QLineEdit* edit, const QString& character) {
    QApplication::beep();
    // A field that hides what is typed does not show it in a tip either.
    const QString text = edit->echoMode() == QLineEdit::Normal
                             ? TInputGuard::RefusalText(character)
                             : TInputGuard::HiddenRefusalText();
    edit->setProperty("refusal", text);
    QToolTip::showText(edit->mapToGlobal(QPoint(0, edit->height())), text, edit);
    // A tip is not read out; the refusal is, where the keys are.
    Announce(edit, text);
}

}  // namespace

TInputGuard::TInputGuard(QLineEdit* edit) : QValidator(edit), edit_(edit) {
    Accept(edit->text());
    edit->setValidator(this);
}

QStringView TInputGuard::Accepted() const {
    return {reinterpret_cast<const QChar*>(accepted_.View().data()),
            static_cast<qsizetype>(accepted_.View().size() / sizeof(QChar))};
}

void TInputGuard::Accept(QStringView text) const {
    const auto bytes = static_cast<std::size_t>(text.size()) * sizeof(QChar);
    void* kept = accepted_.Reset(bytes);
    // An empty field's text may have no characters at all to point to.
    if (bytes != 0) std::memcpy(kept, text.data(), bytes);
}

QString TInputGuard::HiddenRefusalText() {
    return QStringLiteral("Dieses Zeichen kann in einem Kelmora-Paßwort nicht vorkommen.");
}

QString TInputGuard::RefusalText(const QString& character) {
    return QStringLiteral("Das Zeichen „%1“ kann nicht gespeichert werden.").arg(character);
}

void TInputGuard::SetTextExactly(const QString& text) {
    exact_ = true;
    edit_->setText(text);
    exact_ = false;
    Accept(edit_->text());
}

void TInputGuard::Forget() { accepted_.Wipe(); }

QValidator::State TInputGuard::validate(QString& input, int& pos) const {
    if (exact_) {
        Accept(input);
        return Acceptable;
    }
    const QStringView accepted = Accepted();
    // The inserted run lies between what is unchanged at the front and at
    // the back.
    const qsizetype limit = std::min(input.size(), accepted.size());
    qsizetype front = 0;
    while (front < limit && input.at(front) == accepted.at(front)) ++front;
    qsizetype back = 0;
    while (back < limit - front &&
           input.at(input.size() - 1 - back) == accepted.at(accepted.size() - 1 - back))
        ++back;
    const qsizetype insertedLength = input.size() - front - back;
    if (insertedLength == 0) {
        Accept(input);
        return Acceptable;
    }

    QString kept;
    kept.reserve(insertedLength);
    for (qsizetype i = front; i < front + insertedLength; ++i) {
        const QChar ch = input.at(i);
        if (IsLineBreak(ch)) break;
        if (IsControl(ch)) continue;
        if (!IsWindows1252(ch)) {
            WipeText(kept);
            TellRefused(edit_, CharacterAt(input, i));
            return Invalid;
        }
        kept.append(ch);
    }
    if (kept.size() != insertedLength) {
        input = input.left(front) + kept + input.right(back);
        const qsizetype insertedEnd = front + insertedLength;
        if (pos >= insertedEnd)
            pos -= static_cast<int>(insertedLength - kept.size());
        else if (pos > front + kept.size())
            pos = static_cast<int>(front + kept.size());
    }
    // What was inserted (all of a pasted password) must not stay behind.
    WipeText(kept);
    Accept(input);
    return Acceptable;
}

void WipeText(const QString& text) {
    // Only text on the heap; a literal set by the program lies in read-only
    // memory and is no typed secret.
    QString shared = text;
    if (shared.data_ptr().d_ptr() == nullptr) return;
    SecureWipe(const_cast<QChar*>(shared.constData()),
               static_cast<std::size_t>(std::max(shared.size(), shared.capacity())) * sizeof(QChar));
}

TInputGuard* InputGuardOf(QLineEdit* edit) {
    return qobject_cast<TInputGuard*>(const_cast<QValidator*>(edit->validator()));
}

}  // namespace kelmora::ui
