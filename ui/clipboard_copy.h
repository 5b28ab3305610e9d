// Copying a value to the clipboard the way a password vault should: marked
// so that clipboard managers do not keep it, and taken back after 20
// seconds or when the program ends, unless something else was copied since.
#pragma once

#include <QByteArray>
#include <QObject>
#include <functional>

namespace kelmora::ui {

class TClipboardCopy : public QObject {
    Q_OBJECT
public:
    static constexpr int kForgetAfterMs = 20000;

    // schedule(ms, callback) runs callback once after ms; tests pass their
    // own clock, the program a single-shot timer.
    using Scheduler = std::function<void(int ms, std::function<void()> callback)>;
    explicit TClipboardCopy(QObject* parent = nullptr, Scheduler schedule = {});
    ~TClipboardCopy() override;

    void Copy(const QString& text);
    // Empties the clipboard if it still holds the last value copied here.
    void ForgetIfStillOurs();
    bool HoldsOurs() const;

private:
    Scheduler schedule_;
    // A random mark, not the value: no copy of the secret is kept here.
    QByteArray mark_;
    int generation_ = 0;
};

}  // namespace kelmora::ui
