// Dialogs as a Wayland compositor gets them: each belongs to the main
// window, which the compositor places it over; message boxes and fixed
// dialogs carry the program's own frame (the whole title, a close button
// and no other), since Qt's frame there always offers minimise and maximise.
#include <QMessageBox>
#include <QPainter>
#include <QScopeGuard>
#include <QWindow>

#include "dialog_frames.h"
#include "ui_fixture.h"

namespace kelmora::ui::testing {
namespace {

using DialogFrames = WindowsTest;

// Runs `look` on the modal window once it is shown, then closes it.
void WhenShown(const std::function<void(QWidget&)>& look) {
    auto* timer = new QTimer();
    QObject::connect(timer, &QTimer::timeout, [timer, look] {
        QWidget* shown = QApplication::activeModalWidget();
        if (shown == nullptr || !shown->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        look(*shown);
        if (shown->isVisible()) shown->close();
    });
    timer->start(20);
}

TEST_F(DialogFrames, EveryDialogBelongsToTheMainWindow) {
    ShowAndActivate();
    Prompts::SetScript(nullptr);
    const auto back = qScopeGuard([&] { Prompts::SetScript(&script); });
    const struct {
        const char* name;
        std::function<void()> show;
    } dialogs[] = {
        {"Zugriffsberechtigung", [] { Prompts::ExecModal(*DecodePassForm); }},
        {"Paßwort festlegen", [] { Prompts::ExecModal(*CodeInForm); }},
        {"Info", [] { Prompts::ExecModal(*AboutBox); }},
        {"Meldung ohne Eltern",
         [] { Prompts::Message(nullptr, QMessageBox::Information, "Programm beenden", "x", QMessageBox::Ok); }},
    };
    for (const auto& d : dialogs) {
        SCOPED_TRACE(d.name);
        QWindow* parent = nullptr;
        bool seen = false;
        WhenShown([&](QWidget& shown) {
            seen = true;
            parent = shown.windowHandle()->transientParent();
        });
        d.show();
        EXPECT_TRUE(seen);
        EXPECT_EQ(parent, form->windowHandle());
    }
}

// How wide the ink of a title is: left of `right` in an image, against
// the colour of its corner.
int InkWidth(const QImage& image, int right) {
    const QColor background = image.pixelColor(0, 0);
    int first = -1, last = -1;
    for (int x = 0; x < right; ++x)
        for (int y = 0; y < image.height(); ++y)
            if (image.pixelColor(x, y) != background) {
                if (first < 0) first = x;
                last = x;
            }
    return first < 0 ? 0 : last - first + 1;
}

// The same title drawn with room to spare, in the face title bars use.
int FreeInkWidth(const QString& title, int height) {
    QImage free(QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(title) + 40, height,
                QImage::Format_RGB32);
    free.fill(Qt::white);
    QPainter p(&free);
    p.setFont(QApplication::font("QMdiSubWindowTitleBar"));
    p.setPen(Qt::black);
    p.drawText(free.rect().adjusted(10, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, title);
    p.end();
    return InkWidth(free, free.width());
}

TEST_F(DialogFrames, OwnFrameShowsTheWholeTitleBesideItsOnlyButton) {
    ShowAndActivate();
    SetWaylandFramesForTesting(true);
    Prompts::SetScript(nullptr);
    const auto back = qScopeGuard([&] {
        Prompts::SetScript(&script);
        SetWaylandFramesForTesting(false);
    });
    // Titles longer than what the box says, the hardest case for a frame.
    for (const QString& title : {QStringLiteral("Datensatz speichern unter"),
                                QStringLiteral("Zusammenführen: Konflikte in beiden Kopien")}) {
        SCOPED_TRACE(title.toStdString());
        bool seen = false;
        WhenShown([&](QWidget& box) {
            seen = true;
            EXPECT_TRUE(box.windowFlags().testFlag(Qt::FramelessWindowHint));
            const int bar = OwnTitleBarHeight(&box);
            ASSERT_GT(bar, 0);
            // What the box shows stands below the bar.
            for (QWidget* child : box.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
                if (child->objectName() != QLatin1String("OwnFrame") && child->isVisible()) {
                    EXPECT_GE(child->geometry().top(), bar) << child->metaObject()->className();
                }
            }
            // Left of the close box, the title's ink is as wide as the
            // whole title's: nothing of it cut.
            const QImage shot = box.grab(QRect(1, 1, box.width() - 2, bar)).toImage();
            const int free = FreeInkWidth(title, bar);
            ASSERT_GT(free, 0);
            EXPECT_NEAR(InkWidth(shot, shot.width() - bar), free, 1) << "the title is cut";
            // The close box answers as Escape does.
            QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(box.width() - 1 - bar / 2, 1 + bar / 2));
        });
        const auto answer = Prompts::Message(form, QMessageBox::Question, title, QStringLiteral("Ja?"),
                                             QMessageBox::Yes | QMessageBox::No);
        EXPECT_TRUE(seen);
        EXPECT_EQ(answer, QMessageBox::No);
    }
}

TEST_F(DialogFrames, AFixedDialogKeepsItsContentsBelowItsOwnBar) {
    SetWaylandFramesForTesting(true);
    const auto back = qScopeGuard([] { SetWaylandFramesForTesting(false); });
    TCodeInForm dialog;
    const QSize client = dialog.size();
    std::vector<std::pair<QWidget*, QRect>> before;
    for (QWidget* child : dialog.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child->objectName() != QLatin1String("OwnFrame")) before.emplace_back(child, child->geometry());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const int bar = OwnTitleBarHeight(&dialog);
    ASSERT_GT(bar, 0);
    EXPECT_EQ(dialog.size(), client + QSize(2, bar + 2));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << "no longer fixed";
    for (const auto& [child, place] : before)
        EXPECT_EQ(child->geometry(), place.translated(1, bar + 1)) << child->objectName().toStdString();
    // Shown again, it stays as it is.
    dialog.hide();
    dialog.show();
    EXPECT_EQ(dialog.size(), client + QSize(2, bar + 2));
    dialog.hide();
}

}  // namespace
}  // namespace kelmora::ui::testing
