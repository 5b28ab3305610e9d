// Exact conversion between the store's Windows-1252 bytes and Qt's text.
//
// All 256 byte values map to distinct characters and back, the five codes
// Windows-1252 leaves undefined included (to the C1 controls of the same
// number), so showing a value and reading it back never changes a byte.
#pragma once

#include <QString>
#include <QValidator>
#include <optional>
#include <string>
#include <string_view>

namespace kelmora::ui {

QString FromWindows1252(std::string_view bytes);

// Empty when a character has no Windows-1252 code.
std::optional<std::string> ToWindows1252(const QString& text);

// For text that went through a validator already: a character without a
// code (which the editors do not let in) becomes '?'.
std::string ToWindows1252Lossy(const QString& text);

bool IsWindows1252(QChar c);

// Lets in only text that Windows-1252 can store, of at most maxLength
// characters (0: no limit). Refused input is refused whole: nothing is
// replaced or cut behind the person's back.
class Windows1252Validator : public QValidator {
public:
    explicit Windows1252Validator(int maxLength, QObject* parent = nullptr)
        : QValidator(parent), maxLength_(maxLength) {}
    State validate(QString& input, int& pos) const override;

private:
    int maxLength_;
};

}  // namespace kelmora::ui
