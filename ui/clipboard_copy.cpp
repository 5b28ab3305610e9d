#include "clipboard_copy.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QRandomGenerator>
#include <QTimer>
#include <QToolTip>
#include <QWidget>
#include <cstring>

#include "secure_memory.h"

namespace kelmora::ui {
namespace {

const QString kMarkFormat = QStringLiteral("application/x-kelmora-copy");
// Read by clipboard managers: do not keep or show this content.
const QString kPasswordHint = QStringLiteral("x-kde-passwordManagerHint");
const QString kPlainText = QStringLiteral("text/plain");
const QString kUtf8Text = QStringLiteral("text/plain;charset=utf-8");

// The copied text, held in a copy of its own in locked memory (as UTF-16
// for the program's own pastes, as UTF-8 for other programs) and wiped when
// the clipboard lets go of it: once the copy is taken back, no copy of the
// value is left behind in freed memory. The texts handed out refer to that
// memory instead of copying it.
class TSecretMimeData : public QMimeData {
public:
    TSecretMimeData(const QString& text, const QByteArray& mark) : mark_(mark) {
        const QByteArray utf8 = text.toUtf8();
        utf8_.Assign({utf8.constData(), static_cast<std::size_t>(utf8.size())});
        WipeBytes(utf8);
        const auto utf16Bytes = static_cast<std::size_t>(text.size()) * sizeof(QChar);
        std::memcpy(utf16_.Reset(utf16Bytes), text.constData(), utf16Bytes);
    }
    QStringList formats() const override { return {kPlainText, kUtf8Text, kPasswordHint, kMarkFormat}; }
    bool hasFormat(const QString& format) const override { return formats().contains(format); }

protected:
    QVariant retrieveData(const QString& format, QMetaType type) const override {
        if (format == kPasswordHint) return QByteArrayLiteral("secret");
        if (format == kMarkFormat) return mark_;
        if (format != kPlainText && format != kUtf8Text) return {};
        if (type.id() == QMetaType::QString)
            return QString::fromRawData(reinterpret_cast<const QChar*>(utf16_.View().data()),
                                        static_cast<qsizetype>(utf16_.View().size() / sizeof(QChar)));
        return QByteArray::fromRawData(utf8_.View().data(),
                                       static_cast<qsizetype>(utf8_.View().size()));
    }

private:
    static void WipeBytes(const QByteArray& bytes) {
        SecureWipe(const_cast<char*>(bytes.constData()), static_cast<std::size_t>(bytes.size()));
    }
    TSecret utf8_;
    TSecret utf16_;
    QByteArray mark_;
};

// What replaces a copied value: an empty text, marked as the program's own
// and as nothing to keep.
class TEmptyMimeData : public QMimeData {
public:
    QStringList formats() const override { return {kPlainText, kUtf8Text, kPasswordHint}; }
    bool hasFormat(const QString& format) const override { return formats().contains(format); }

protected:
    QVariant retrieveData(const QString& format, QMetaType type) const override {
        if (format == kPasswordHint) return QByteArrayLiteral("secret");
        if (format != kPlainText && format != kUtf8Text) return {};
        if (type.id() == QMetaType::QString) return QString();
        return QByteArray();
    }
};

bool OnWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

const QString* g_clearingProgram = nullptr;

// wl-copy is a Wayland client of its own, with a surface and so an input
// serial of its own: its empty text replaces ours where the compositor
// refuses one from us for want of a newer input. It is handed no secret.
QString ClearingProgram() {
    if (g_clearingProgram != nullptr) return *g_clearingProgram;
    return QStandardPaths::findExecutable(QStringLiteral("wl-copy"));
}

}  // namespace

void TClipboardCopy::SetClearingProgramForTesting(const QString* program) {
    g_clearingProgram = program;
}

TClipboardCopy::TClipboardCopy(QObject* parent, Scheduler schedule)
    : QObject(parent), schedule_(std::move(schedule)) {
    if (!schedule_) {
        schedule_ = [this](int ms, std::function<void()> callback) {
            QTimer::singleShot(ms, this, std::move(callback));
        };
    }
    // Selecting text in a field puts it into the X11 primary selection,
    // unmarked and for as long as the program runs. Everything the program
    // shows is somebody's secret, so it offers no primary selection at all:
    // taken back in the same call that made it, before any other program
    // can ask for it. Pasting another program's selection still works.
    QClipboard* clipboard = QGuiApplication::clipboard();
    connect(clipboard, &QClipboard::changed, this, [clipboard](QClipboard::Mode mode) {
        if (mode == QClipboard::Selection && clipboard->ownsSelection())
            clipboard->clear(QClipboard::Selection);
    });
    qApp->installEventFilter(this);
}

bool TClipboardCopy::eventFilter(QObject*, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::MouseButtonPress) {
        ++inputs_;
        // This input's serial is the newest: now the compositor takes the
        // empty text it refused before.
        if (pending_) {
            pending_ = false;
            ReplaceWithEmpty();
        }
    }
    return false;
}

QString TClipboardCopy::CopyNotice() const {
    if (!OnWayland() || !ClearingProgram().isEmpty()) return {};
    return QStringLiteral(
        "Kopiert. Die Zwischenablage wird hier erst mit Ihrem nächsten Tastendruck oder Klick "
        "in Kelmora geleert (es fehlt wl-copy aus dem Paket wl-clipboard).");
}

TClipboardCopy::~TClipboardCopy() { ForgetIfStillOurs(); }

void TClipboardCopy::Copy(const QString& text) {
    mark_ = QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    QGuiApplication::clipboard()->setMimeData(new TSecretMimeData(text, mark_),
                                              QClipboard::Clipboard);
    inputsAtCopy_ = inputs_;
    pending_ = false;
    if (const QString notice = CopyNotice(); !notice.isEmpty()) {
        if (QWidget* focus = QApplication::focusWidget())
            QToolTip::showText(focus->mapToGlobal(QPoint(0, focus->height())), notice, focus);
    }
    const int generation = ++generation_;
    // Only the last copy's timer takes it back.
    schedule_(kForgetAfterMs, [self = QPointer<TClipboardCopy>(this), generation] {
        if (self != nullptr && self->generation_ == generation) self->ForgetIfStillOurs();
    });
}

bool TClipboardCopy::HoldsOurs() const {
    if (mark_.isEmpty()) return false;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    return data != nullptr && data->data(kMarkFormat) == mark_;
}

void TClipboardCopy::ForgetIfStillOurs() {
    if (!HoldsOurs()) {
        mark_.clear();
        return;
    }
    mark_.clear();
    ReplaceWithEmpty();
    if (!OnWayland() || inputs_ != inputsAtCopy_) return;
    // The compositor refuses our text without a newer input: another
    // client empties it, and the next key or click here does it again.
    pending_ = true;
    const QString program = ClearingProgram();
    if (program.isEmpty()) return;
    QProcess clearing;
    clearing.setProgram(program);
    clearing.setStandardInputFile(QProcess::nullDevice());
    clearing.setStandardOutputFile(QProcess::nullDevice());
    clearing.setStandardErrorFile(QProcess::nullDevice());
    // Once it has, a later key here must not empty what another program
    // may have copied since.
    if (clearing.startDetached()) pending_ = false;
}

void TClipboardCopy::ReplaceWithEmpty() {
    QGuiApplication::clipboard()->setMimeData(new TEmptyMimeData, QClipboard::Clipboard);
}

}  // namespace kelmora::ui
