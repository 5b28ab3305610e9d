// Collects what Qt says about accessibility while it lives: each of its
// messages there is a question the program answered wrongly.
#pragma once

#include <QString>
#include <QtGlobal>
#include <vector>

namespace kelmora::ui::testing {

class TAccessibilityWarnings {
public:
    TAccessibilityWarnings() {
        seen_ = &messages_;
        previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            if (text.contains(QStringLiteral("Accessib")) || text.contains(QStringLiteral("invalid index")) ||
                text.contains(QStringLiteral("AtSpi")))
                seen_->push_back(text);
        });
    }
    ~TAccessibilityWarnings() {
        qInstallMessageHandler(previous_);
        seen_ = nullptr;
    }
    TAccessibilityWarnings(const TAccessibilityWarnings&) = delete;
    TAccessibilityWarnings& operator=(const TAccessibilityWarnings&) = delete;
    const std::vector<QString>& Messages() const { return messages_; }

private:
    static inline std::vector<QString>* seen_ = nullptr;
    std::vector<QString> messages_;
    QtMessageHandler previous_;
};

}  // namespace kelmora::ui::testing
