#include "secret_field.h"

#include <QLineEdit>

#include "input_guard.h"
#include "text_codec.h"

namespace kelmora::ui {
namespace {

constexpr qsizetype kPasswordRoom = 4096;

}  // namespace

TSecret TakePassword(const QLineEdit* edit) {
    TSecret secret;
    // text() shares the field's buffer; converting character by character
    // makes no other copy of it.
    const QString text = edit->text();
    char* out = secret.Reset(static_cast<std::size_t>(text.size()));
    for (QChar ch : text) *out++ = static_cast<char>(Windows1252Code(ch));
    return secret;
}

void WipePassword(QLineEdit* edit) {
    WipeText(edit->text());
    if (TInputGuard* guard = InputGuardOf(edit)) guard->Forget();
    // The field keeps its text in one string that grows as it is typed
    // into; each time it outgrows its buffer, the text is copied into a
    // larger one and the old one freed as it is. An empty string with room
    // for kPasswordRoom characters, handed to the field, becomes its own
    // buffer (an empty text is taken as it is, not copied), so a password
    // typed, pasted or edited up to that length never moves: the one
    // buffer is wiped here, its unused room included.
    QString room;
    room.reserve(kPasswordRoom);
    edit->setText(room);
}

}  // namespace kelmora::ui
