#include "secret_field.h"

#include <QLineEdit>

#include "input_guard.h"
#include "text_codec.h"

namespace kelmora::ui {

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
    edit->clear();
}

}  // namespace kelmora::ui
