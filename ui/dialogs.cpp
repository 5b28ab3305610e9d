#include "dialogs.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

#include "AboutBoxUnit.h"
#include "CodeInUnit.h"
#include "DecodePassFUnit.h"

namespace kelmora::ui {
namespace {

int g_startYear = 0;

// Carries the work through the event queue behind everything else.
class TDeferred : public QObject {
public:
    explicit TDeferred(std::function<void()> work) : work_(std::move(work)) {}
    bool event(QEvent* e) override {
        if (e->type() != QEvent::User) return QObject::event(e);
        work_();
        deleteLater();
        return true;
    }
    void Post() {
        QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::LowEventPriority);
    }

private:
    std::function<void()> work_;
};

class TFirstFrameWatch : public QObject {
public:
    TFirstFrameWatch(QWindow* window, TDeferred* deferred) : QObject(window), deferred_(deferred) {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Expose) {
            deferred_->Post();
            deleteLater();
        }
        return false;
    }

private:
    TDeferred* deferred_;
};

}  // namespace

void RememberStartYear(int year) { g_startYear = year; }

void EnsureDialogs() {
    if (AboutBox == nullptr)
        AboutBox = new TAboutBox(nullptr, g_startYear != 0 ? g_startYear : TAboutBox::CurrentYear());
    if (CodeInForm == nullptr) CodeInForm = new TCodeInForm();
    if (DecodePassForm == nullptr) DecodePassForm = new TDecodePassForm();
}

void DeleteDialogs() {
    delete DecodePassForm;
    delete CodeInForm;
    delete AboutBox;
    DecodePassForm = nullptr;
    CodeInForm = nullptr;
    AboutBox = nullptr;
}

void AfterFirstFrame(QWidget* window, std::function<void()> work) {
    auto* deferred = new TDeferred(std::move(work));
    QWindow* handle = window->windowHandle();
    if (handle == nullptr || handle->isExposed())
        deferred->Post();
    else
        new TFirstFrameWatch(handle, deferred);
}

}  // namespace kelmora::ui
