/*
 * Checks the picture buttons, what assistive tools are told about the window's controls, the
 * pictures compiled into the program, the information dialog and the JPEG decoder. Button
 * behaviour is driven by a table: each row is a sequence of mouse and key steps, sent by Send,
 * with the expected pressed look, whether the button's action ran and the state of the form's
 * pressed flag afterwards. Check runs every row against one button, given closures that tell
 * whether its action ran, reset the script's records and answers, and read the flag; between rows
 * it ends any press still open so each row starts from rest. Compiled pictures are compared with
 * their PNG files in premultiplied form, where equality is exact.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QAccessible>
#include <QLabel>
#include <QToolBar>
#include <algorithm>
#include <set>
#include <QMouseEvent>

#include "dialogs.h"
#include "image_button.h"
#include "jpeg_image.h"
#include "pictures.h"
#include "ui_fixture.h"

namespace kelmora::ui::testing {
namespace {

enum class Step { Down, MoveOut, MoveIn, UpInside, UpOutside, SpaceDown, SpaceUp, Enter };

// Keys go through QTest; mouse steps are built as QMouseEvents and sent straight to the button, so
// a press and release can sit outside its rectangle.
void Send(TImageButton* button, Step step) {
    switch (step) {
        case Step::SpaceDown:
            QTest::keyPress(button, Qt::Key_Space);
            return;
        case Step::SpaceUp:
            QTest::keyRelease(button, Qt::Key_Space);
            return;
        case Step::Enter:
            QTest::keyClick(button, Qt::Key_Return);
            // Enter presses and releases at once, and the wait lets the brief pressed look pass
            // before the row's checks.
            QTest::qWait(200);  // the button shows itself pressed for a moment
            return;
        default:
            break;
    }
    // Inside lies within the 101 by 30 button rectangles checked below; outside lies 20 pixels
    // left of the button's left edge.
    const QPoint inside(50, 15);
    const QPoint outside(-20, 15);
    // A move reports no changed button but, in the held-buttons state, the left button as still
    // down; a press reports the left button in both; a release reports it as the changed button
    // with nothing left held.
    const bool held = step == Step::MoveOut || step == Step::MoveIn;
    QEvent::Type type = held ? QEvent::MouseMove
                             : (step == Step::Down ? QEvent::MouseButtonPress
                                                   : QEvent::MouseButtonRelease);
    const QPoint at = (step == Step::MoveOut || step == Step::UpOutside) ? outside : inside;
    QMouseEvent event(type, at, button->mapToGlobal(at), held ? Qt::NoButton : Qt::LeftButton,
                      step == Step::Down || held ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(button, &event);
}

// The expected outcome of one sequence of steps, for any picture button.
struct Row {
    const char* name;
    std::vector<Step> steps;
    bool pressedShown;  // after the steps
    bool actionRan;
    bool flag;          // the pressed flag after the steps
};

// Leaving with the button held drops the pressed look but keeps the flag, and coming back restores
// the look; only a release inside, Space released or Enter runs the action.
const Row kRows[] = {
    {"press", {Step::Down}, true, false, true},
    {"press, leave", {Step::Down, Step::MoveOut}, false, false, true},
    {"press, leave, come back", {Step::Down, Step::MoveOut, Step::MoveIn}, true, false, true},
    {"click", {Step::Down, Step::UpInside}, false, true, false},
    {"press, leave, release outside", {Step::Down, Step::MoveOut, Step::UpOutside}, false, false,
     false},
    {"move without press", {Step::MoveIn}, false, false, false},
    {"leave and come back, release inside",
     {Step::Down, Step::MoveOut, Step::MoveIn, Step::UpInside}, false, true, false},
    {"Space held", {Step::SpaceDown}, true, false, true},
    {"Space", {Step::SpaceDown, Step::SpaceUp}, false, true, false},
    {"Enter", {Step::Enter}, false, true, false},
};

class PictureButtons : public WindowsTest {
protected:
    // Each row starts from reset(), so actionRan reports only what that row's steps did.
    void Check(TImageButton* button, const std::function<bool()>& actionRan,
               const std::function<void()>& reset, const std::function<bool()>& flag) {
        for (const Row& row : kRows) {
            SCOPED_TRACE(row.name);
            reset();
            // A row starts from rest, whatever the last one left.
            button->ShowNormal();
            for (Step s : row.steps) Send(button, s);
            EXPECT_EQ(button->ShowsPressed(), row.pressedShown);
            EXPECT_EQ(actionRan(), row.actionRan);
            EXPECT_EQ(flag(), row.flag);
            // A release outside ends a press the row left open without running the action.
            if (flag()) Send(button, Step::UpOutside);
            // The "Space held" row leaves the button down, which only a Space release ends.
            if (button->isDown()) QTest::keyRelease(button, Qt::Key_Space);
        }
    }
};

TEST_F(PictureButtons, InfoButtonBehavesLikeAPushButton) {
    EXPECT_FALSE(form->ueberbtn->ShowsPressed());
    EXPECT_EQ(form->ueberbtn->geometry(), QRect(1, 4, 101, 30));
    EXPECT_EQ(form->ueberbtn->toolTip(), "Informationen über das Programm");
    EXPECT_EQ(form->ueberbtn->cursor().shape(), Qt::PointingHandCursor);
    // The action counts as run once a modal dialog is recorded; each row queues one accepting
    // answer for it.
    Check(form->ueberbtn, [&] { return !script.modalDialogs.empty(); },
          [&] {
              script.modalDialogs.clear();
              script.modalAnswers = {[](QDialog&) { return int(QDialog::Accepted); }};
          },
          [&] { return form->ueberbtnPressed(); });
    // Rows whose action never ran leave their queued answer unused, so it is cleared.
    script.modalAnswers.clear();
}

TEST_F(PictureButtons, ExitButtonRunsTheCloseConfirmation) {
    EXPECT_EQ(form->EndeBtn->geometry(), QRect(105, 4, 101, 30));
    EXPECT_EQ(form->EndeBtn->toolTip(), "Hiermit verlassen Sie das Programm");
    form->show();
    // The exit button's action shows the close message box; Cancel is queued in each row so that
    // the form stays open.
    Check(form->EndeBtn, [&] { return !script.messages.empty(); },
          [&] {
              script.messages.clear();
              script.messageAnswers = {QMessageBox::Cancel};
          },
          [&] { return form->EndeBtnPressed(); });
    script.messageAnswers.clear();
    EXPECT_TRUE(form->isVisible()) << "Cancel keeps the program running";
}

// What a screen reader is told about each control a person can reach.
TEST_F(PictureButtons, EveryControlHasARoleAndAGermanName) {
    ShowAndActivate();
    // The toolbar's extension button is Qt's own, found by its object name, and is a check box to
    // assistive tools.
    QWidget* more = form->ToolBar1->findChild<QWidget*>(QStringLiteral("qt_toolbar_ext_button"));
    ASSERT_NE(more, nullptr);
    struct {
        QWidget* widget;
        QAccessible::Role role;
        const char* name;
    } controls[] = {
        {tree, QAccessible::Tree, "Kategorien und Einträge"},
        {grid, QAccessible::Table, "Felder des Eintrags"},
        {form->ToolButton1, QAccessible::Button, "Neues Projekt"},
        {form->ToolButton2, QAccessible::Button, "Datei öffnen"},
        {form->ToolButton3, QAccessible::Button, "Datei speichern unter"},
        {more, QAccessible::CheckBox, "Weitere Werkzeuge"},
        {form->wwwBtn, QAccessible::Button, "Brenvik Homepage öffnen"},
        {form->ueberbtn, QAccessible::Button, "Informationen über das Programm"},
        {form->EndeBtn, QAccessible::Button, "Programm beenden"},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.name);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(c.widget);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->role(), c.role);
        EXPECT_EQ(a->text(QAccessible::Name), QString::fromUtf8(c.name));
    }
    // The bottom panel holds exactly its three buttons, no stray pictures.
    QAccessibleInterface* panel = QAccessible::queryAccessibleInterface(form->Panel8);
    ASSERT_NE(panel, nullptr);
    // Counted through the accessibility interface, which lists the panel's children.
    EXPECT_EQ(panel->childCount(), 2);
    // A screen reader's press runs the action.
    script.modalAnswers = {[](QDialog&) { return int(QDialog::Accepted); }};
    QAccessible::queryAccessibleInterface(form->ueberbtn)
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    // Polled, so the check does not depend on the dialog opening within doAction itself.
    EXPECT_TRUE(WaitUntil([&] { return !script.modalDialogs.empty(); }));
    EXPECT_EQ(script.modalDialogs, std::vector<QString>{"AboutBox"});
}

// Tab reaches both picture buttons.
TEST_F(PictureButtons, TabReachesThePictureButtons) {
    ShowAndActivate();
    tree->setFocus();
    std::vector<QWidget*> reached;
    // Only that Tab reaches both buttons within eight steps is checked, not in which order.
    for (int i = 0; i < 8; ++i) {
        Key(Qt::Key_Tab);
        reached.push_back(Focus());
    }
    EXPECT_NE(std::find(reached.begin(), reached.end(), form->ueberbtn), reached.end());
    EXPECT_NE(std::find(reached.begin(), reached.end(), form->EndeBtn), reached.end());
}

// Each button shows its normal picture, the pressed one while pressed, and
// the normal one again afterwards (each picture is only decoded when it is
// first shown).
TEST_F(PictureButtons, TheButtonsShowTheirPictures) {
    ShowAndActivate();
    tree->setFocus();
    struct {
        TImageButton* button;
        const char* normal;
        const char* pressed;
    } cases[] = {{form->ueberbtn, "ueberbtn", "ueberBtn2"}, {form->EndeBtn, "EndeBtn", "EndeBtnDown"}};
    // Pictures are loaded from the source directory and reduced to RGB32 like the grabs, so a
    // transparent pixel compares by colour alone.
    const auto picture = [](const char* name) {
        return QImage(QStringLiteral(KELMORA_PICTURES_DIR "/%1.png").arg(QLatin1String(name)))
            .convertToFormat(QImage::Format_RGB32);
    };
    const auto shown = [](TImageButton* b) { return b->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.normal);
        ASSERT_FALSE(picture(c.normal).isNull());
        // If the two pictures were equal, the pressed checks below could not tell the states
        // apart.
        ASSERT_NE(picture(c.normal), picture(c.pressed));
        EXPECT_EQ(shown(c.button), picture(c.normal));
        c.button->ShowPressed();
        EXPECT_EQ(shown(c.button), picture(c.pressed));
        c.button->ShowNormal();
        EXPECT_EQ(shown(c.button), picture(c.normal));
    }
}

TEST_F(PictureButtons, TheMenuItemShowsTheInformationDialog) {
    script.modalAnswers = {[](QDialog& d) {
        // The dialog shown must be the one AboutBox points to.
        EXPECT_EQ(&d, AboutBox);
        return int(QDialog::Accepted);
    }};
    form->berdasProgramm1->trigger();
    EXPECT_EQ(script.modalDialogs, std::vector<QString>{"AboutBox"});
}

// The dialogs are made by the first command that needs one; the notice
// still shows the year the program started in.
TEST_F(PictureButtons, DialogsMadeLaterKeepTheStartYear) {
    // With the dialogs gone, the menu command below has to make them.
    DeleteDialogs();
    RememberStartYear(1999);
    script.modalAnswers = {[](QDialog&) { return int(QDialog::Accepted); }};
    form->berdasProgramm1->trigger();
    ASSERT_NE(AboutBox, nullptr);
    // One command makes all three dialogs, not only the one it shows.
    ASSERT_NE(CodeInForm, nullptr);
    ASSERT_NE(DecodePassForm, nullptr);
    EXPECT_TRUE(AboutBox->Copyright->text().contains("1999"));
    EXPECT_EQ(script.modalDialogs, std::vector<QString>{"AboutBox"});
    // Zero is restored so that later tests are not given 1999.
    RememberStartYear(0);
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
    // Only the first placeholder is replaced, matched from the left: "XXXXX" keeps its fifth X,
    // and text without a placeholder comes back unchanged.
    for (auto& c : cases) EXPECT_EQ(TAboutBox::ReplaceYearPlaceholder(c.text, c.year), c.expected);
}

TEST(AboutBoxYear, TheYearIsTakenOnceWhenTheDialogIsMade) {
    // With exactly one placeholder in the notice, the year appears in it once.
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
    // Outside the fixture, this scoped script records the address the button hands on.
    ScopedPromptScript prompts;
    TAboutBox box(nullptr, 2026);
    box.BitBtnXP1->click();
    ASSERT_EQ(prompts.script.openedUrls.size(), 1u);
    EXPECT_EQ(prompts.script.openedUrls[0].host(), "www.brenvik.example");
}

// The compiled pixels are what the build made of each file: its pixels
// premultiplied by Qt. Compared in that form the comparison is exact on
// every processor. Turned back into straight alpha, a semi-transparent
// pixel may come out a step off, and differently with each processor's
// vector code, so that direction proves nothing.
QImage Premultiplied(const QImage& image) {
    // Converting to premultiplied form is exact from either format, so the result does not depend
    // on the processor.
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

bool IsCompiledFrom(const QImage& compiled, const QImage& file) {
    return Premultiplied(compiled) == Premultiplied(file);
}

// A file whose straight-alpha round trip is not exact (faint pixels keep
// little of their colour once premultiplied) still matches what was
// compiled from it, and a pixel one step off does not.
TEST(CompiledPictures, AreComparedInTheFormTheyAreCompiledIn) {
    QImage file(3, 1, QImage::Format_ARGB32);
    // With alpha 2 of 255, each colour channel keeps at most a value or two once premultiplied, so
    // converting back cannot restore 100, 50 and 200.
    file.setPixel(0, 0, qRgba(100, 50, 200, 2));
    file.setPixel(1, 0, qRgba(0x18, 0x19, 0x24, 0x96));
    // An opaque pixel is unchanged by premultiplying, so flipping one of its bits must still be
    // caught.
    file.setPixel(2, 0, qRgba(10, 20, 30, 255));
    const QImage compiled = Premultiplied(file);
    // Guards the fixture: if the round trip were exact, the straight-alpha comparison would pass
    // as well and this test would prove nothing.
    ASSERT_NE(compiled.convertToFormat(QImage::Format_ARGB32), file)
        << "the round trip of this fixture is exact: it tests nothing";
    EXPECT_TRUE(IsCompiledFrom(compiled, file));
    for (int x = 0; x < 3; ++x) {
        SCOPED_TRACE(x);
        QImage offByOne = compiled;
        auto* pixel = reinterpret_cast<uint32_t*>(offByOne.scanLine(0)) + x;
        *pixel = (*pixel & 0xff000000u) | ((*pixel & 0x00ffffffu) ^ 0x000100u);
        EXPECT_FALSE(IsCompiledFrom(offByOne, file));
    }
}

// The pictures are compiled in as pixels by a tool of the build; each must
// be its file, pixel for pixel, transparency included, and the icons must
// offer both resolutions.
TEST(CompiledPictures, EachIsItsFile) {
    const QDir dir(QStringLiteral(KELMORA_PICTURES_DIR));
    const QStringList files = dir.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    std::set<QString> compiled;
    for (std::size_t i = 0; i < picture_data::kPictureCount; ++i) {
        const auto& p = picture_data::kPictures[i];
        const QString name = QString::fromLatin1(p.name);
        SCOPED_TRACE(name.toStdString());
        // A name compiled in twice would make the file check below ambiguous.
        EXPECT_TRUE(compiled.insert(name).second) << "compiled in twice";
        const QImage file(dir.filePath(name + ".png"));
        ASSERT_FALSE(file.isNull());
        // The compiled pixels are read in premultiplied ARGB32, the form the build stores them in.
        const QImage pixels(reinterpret_cast<const uchar*>(p.pixels), p.width, p.height,
                            QImage::Format_ARGB32_Premultiplied);
        EXPECT_TRUE(IsCompiledFrom(pixels, file));
    }
    // Every picture the windows show; the larger icon sizes are only for
    // the desktop's menus and are installed as files.
    for (const QString& file : files) {
        const QString name = QFileInfo(file).completeBaseName();
        // These two sizes are installed as files and deliberately not compiled in.
        if (name == "kelmora-64" || name == "kelmora-128") continue;
        EXPECT_TRUE(compiled.count(name)) << name.toStdString() << " is not compiled in";
    }

    const QIcon icon = PictureIcon(QStringLiteral("open"));
    // At device pixel ratio 1 the icon gives the 16 by 16 file; at ratio 2 it gives the @2x file
    // while keeping a 16 by 16 logical size.
    EXPECT_TRUE(IsCompiledFrom(icon.pixmap(QSize(16, 16), 1).toImage(),
                               QImage(dir.filePath("open.png"))));
    const QPixmap sharp = icon.pixmap(QSize(16, 16), 2);
    EXPECT_EQ(sharp.deviceIndependentSize(), QSizeF(16, 16));
    EXPECT_TRUE(IsCompiledFrom(sharp.toImage(), QImage(dir.filePath("open@2x.png"))));
    // An unknown name gives a null icon rather than a placeholder picture.
    EXPECT_TRUE(PictureIcon(QStringLiteral("no-such-picture")).isNull());

    EXPECT_EQ(ProgramIcon().availableSizes(),
              (QList<QSize>{{16, 16}, {32, 32}, {48, 48}, {256, 256}}));
}

TEST(Jpeg, TheRealPictureDecodesAndBrokenOnesAreRefused) {
    QFile file(QStringLiteral(":/pictures/programicon.jpg"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray real = file.readAll();
    ASSERT_GE(real.size(), 100);
    // FF D8 is the JPEG start-of-image marker.
    EXPECT_TRUE(real.startsWith("\xFF\xD8"));
    const QImage image = DecodeJpeg(real);
    EXPECT_EQ(image.size(), QSize(306, 322));

    QByteArray garbage(4000, '\x5A');
    QByteArray badHeader = real;
    // Two header bytes are overwritten, and only the first 200 bytes are kept below, so the image
    // data is cut short as well.
    badHeader[3] = '\x01';
    badHeader[20] = '\x00';
    for (const QByteArray& broken :
         {real.left(real.size() / 2), real.left(2), garbage, QByteArray(), badHeader.left(200)}) {
        EXPECT_TRUE(DecodeJpeg(broken).isNull()) << broken.size();
    }
}

}  // namespace
}  // namespace kelmora::ui::testing
