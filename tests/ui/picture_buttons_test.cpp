#include <QFile>
#include <QLabel>
#include <QMouseEvent>

#include "jpeg_image.h"
#include "ui_fixture.h"

namespace kelmora::ui::testing {
namespace {

enum class Step { Down, MoveOut, MoveIn, UpInside, UpOutside };

struct Pair {
    QLabel* normal;
    QLabel* pressed;
    QWidget* area;
};

void Send(QWidget* area, Step step) {
    const QPoint inside(50, 15);
    const QPoint outside(-20, 15);
    const bool held = step == Step::MoveOut || step == Step::MoveIn;
    QEvent::Type type = held ? QEvent::MouseMove
                             : (step == Step::Down ? QEvent::MouseButtonPress
                                                   : QEvent::MouseButtonRelease);
    const QPoint at = (step == Step::MoveOut || step == Step::UpOutside) ? outside : inside;
    QMouseEvent event(type, at, area->mapToGlobal(at), held ? Qt::NoButton : Qt::LeftButton,
                      step == Step::Down || held ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(area, &event);
}

struct Row {
    const char* name;
    std::vector<Step> steps;
    bool pressedShown;  // after the steps
    bool actionRan;
};

const Row kRows[] = {
    {"press", {Step::Down}, true, false},
    {"press, leave", {Step::Down, Step::MoveOut}, false, false},
    {"press, leave, come back", {Step::Down, Step::MoveOut, Step::MoveIn}, true, false},
    {"click", {Step::Down, Step::UpInside}, false, true},
    {"press, leave, release outside", {Step::Down, Step::MoveOut, Step::UpOutside}, false, false},
    {"move without press", {Step::MoveIn}, false, false},
    {"leave and come back, release inside",
     {Step::Down, Step::MoveOut, Step::MoveIn, Step::UpInside}, false, true},
};

class PictureButtons : public WindowsTest {
protected:
    void Check(Pair pair, const std::function<bool()>& actionRan, const std::function<void()>& reset,
               const std::function<bool()>& flag) {
        for (const Row& row : kRows) {
            SCOPED_TRACE(row.name);
            reset();
            for (Step s : row.steps) Send(pair.area, s);
            EXPECT_EQ(pair.pressed->isHidden(), !row.pressedShown);
            EXPECT_EQ(pair.normal->isHidden(), row.pressedShown);
            EXPECT_EQ(actionRan(), row.actionRan);
            const bool released = row.steps.back() == Step::UpInside || row.steps.back() == Step::UpOutside;
            if (released) {
                EXPECT_FALSE(flag());
            }
        }
    }
};

TEST_F(PictureButtons, InfoButtonBehavesLikeAPushButton) {
    EXPECT_FALSE(form->ueberbtn->isHidden());
    EXPECT_TRUE(form->ueberBtn2->isHidden());
    EXPECT_EQ(form->ueberbtn->geometry(), QRect(1, 4, 101, 30));
    EXPECT_EQ(form->ueberbtnArea->toolTip(), "Informationen über das Programm");
    EXPECT_EQ(form->ueberbtnArea->cursor().shape(), Qt::PointingHandCursor);
    Check({form->ueberbtn, form->ueberBtn2, form->ueberbtnArea},
          [&] { return !script.modalDialogs.empty(); },
          [&] {
              script.modalDialogs.clear();
              script.modalAnswers = {[](QDialog&) { return int(QDialog::Accepted); }};
          },
          [&] { return form->ueberbtnPressed(); });
    script.modalAnswers.clear();
}

TEST_F(PictureButtons, ExitButtonRunsTheCloseConfirmation) {
    EXPECT_EQ(form->EndeBtn->geometry(), QRect(105, 4, 101, 30));
    EXPECT_EQ(form->EndeBtnArea->toolTip(), "Hiermit verlassen Sie das Programm");
    form->show();
    Check({form->EndeBtn, form->EndeBtnDown, form->EndeBtnArea},
          [&] { return !script.messages.empty(); },
          [&] {
              script.messages.clear();
              script.messageAnswers = {QMessageBox::Cancel};
          },
          [&] { return form->EndeBtnPressed(); });
    script.messageAnswers.clear();
    EXPECT_TRUE(form->isVisible()) << "Cancel keeps the program running";
}

TEST_F(PictureButtons, TheMenuItemShowsTheInformationDialog) {
    script.modalAnswers = {[](QDialog& d) {
        EXPECT_EQ(&d, AboutBox);
        return int(QDialog::Accepted);
    }};
    form->berdasProgramm1->trigger();
    EXPECT_EQ(script.modalDialogs, std::vector<QString>{"AboutBox"});
}

TEST(AboutBoxYear, OnlyTheFirstPlaceholderIsReplaced) {
    struct {
        QString text;
        int year;
        QString expected;
    } cases[] = {
        {"© XXXX Brenvik", 2026, "© 2026 Brenvik"},
        {"XXXX bis XXXX", 1999, "1999 bis XXXX"},
        {"XXXXX", 2027, "2027X"},
        {"ohne Platzhalter", 2026, "ohne Platzhalter"},
    };
    for (auto& c : cases) EXPECT_EQ(TAboutBox::ReplaceYearPlaceholder(c.text, c.year), c.expected);
}

TEST(AboutBoxYear, TheYearIsTakenOnceWhenTheDialogIsMade) {
    ASSERT_EQ(TAboutBox::NoticeTemplate().count(QStringLiteral("XXXX")), 1);
    TAboutBox box(nullptr, 1999);
    EXPECT_EQ(box.Copyright->text(), TAboutBox::ReplaceYearPlaceholder(TAboutBox::NoticeTemplate(), 1999));
    EXPECT_TRUE(box.Copyright->text().contains("1999"));
    EXPECT_EQ(box.windowTitle(), "Info");
    EXPECT_EQ(box.size(), QSize(664, 453));
    EXPECT_EQ(box.Panel1->geometry(), QRect(8, 8, 649, 385));
    EXPECT_EQ(box.Panel1->palette().color(QPalette::Window), QColor(240, 202, 166));
    EXPECT_EQ(box.ProgramIcon->geometry(), QRect(16, 40, 306, 322));
    EXPECT_FALSE(box.ProgramIcon->pixmap().isNull()) << "the picture was not decoded";
}

TEST(AboutBoxLink, TheHomePageButtonOpensTheAddress) {
    ScopedPromptScript prompts;
    TAboutBox box(nullptr, 2026);
    box.BitBtnXP1->click();
    ASSERT_EQ(prompts.script.openedUrls.size(), 1u);
    EXPECT_EQ(prompts.script.openedUrls[0].host(), "www.brenvik.example");
}

TEST(Jpeg, TheRealPictureDecodesAndBrokenOnesAreRefused) {
    QFile file(QStringLiteral(":/pictures/programicon.jpg"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray real = file.readAll();
    ASSERT_GE(real.size(), 100);
    EXPECT_TRUE(real.startsWith("\xFF\xD8"));
    const QImage image = DecodeJpeg(real);
    EXPECT_EQ(image.size(), QSize(306, 322));

    QByteArray garbage(4000, '\x5A');
    QByteArray badHeader = real;
    badHeader[3] = '\x01';
    badHeader[20] = '\x00';
    for (const QByteArray& broken :
         {real.left(real.size() / 2), real.left(2), garbage, QByteArray(), badHeader.left(200)}) {
        EXPECT_TRUE(DecodeJpeg(broken).isNull()) << broken.size();
    }
}

}  // namespace
}  // namespace kelmora::ui::testing
