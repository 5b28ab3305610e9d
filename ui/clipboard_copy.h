// Copying a value to the clipboard the way a password vault should: marked
// so that clipboard managers do not keep it, and taken back after 20
// seconds, on lock and when the program ends, unless something else was
// copied since. Taking back means replacing it with an empty text of the
// program's own: a Wayland compositor or a clipboard manager keeps its own
// copy of a text whose owner merely withdraws it.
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
    // Whether a value may still be on the clipboard because the compositor
    // refused the empty text (Wayland, no input since the copy, no wl-copy):
    // it is replaced at the next key or click in the program.
    bool ForgetPending() const { return pending_; }
    // What is said after a copy where the clipboard cannot be emptied
    // without a further key or click; empty elsewhere.
    QString CopyNotice() const;

    // For tests: the clearing program, or none (an empty string).
    static void SetClearingProgramForTesting(const QString* program);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ReplaceWithEmpty();

    Scheduler schedule_;
    // A random mark, not the value: no copy of the secret is kept here.
    QByteArray mark_;
    int generation_ = 0;
    // Keys and clicks seen: a Wayland compositor accepts a new clipboard
    // text only with the serial of an input newer than the last one's.
    quint64 inputs_ = 0;
    quint64 inputsAtCopy_ = 0;
    bool pending_ = false;
};

}  // namespace kelmora::ui
