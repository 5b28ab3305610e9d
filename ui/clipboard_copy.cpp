#include "clipboard_copy.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

namespace kelmora::ui {
namespace {

const QString kMarkFormat = QStringLiteral("application/x-kelmora-copy");
// Read by clipboard managers: do not keep or show this content.
const QString kPasswordHint = QStringLiteral("x-kde-passwordManagerHint");

}  // namespace

TClipboardCopy::TClipboardCopy(QObject* parent, Scheduler schedule)
    : QObject(parent), schedule_(std::move(schedule)) {
    if (!schedule_) {
        schedule_ = [this](int ms, std::function<void()> callback) {
            QTimer::singleShot(ms, this, std::move(callback));
        };
    }
}

TClipboardCopy::~TClipboardCopy() { ForgetIfStillOurs(); }

void TClipboardCopy::Copy(const QString& text) {
    mark_ = QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    auto* data = new QMimeData();
    data->setText(text);
    data->setData(kPasswordHint, QByteArrayLiteral("secret"));
    data->setData(kMarkFormat, mark_);
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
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
    if (HoldsOurs()) QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    mark_.clear();
}

}  // namespace kelmora::ui
