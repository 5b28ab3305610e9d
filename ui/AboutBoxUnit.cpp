/*
 * Builds the information dialog at fixed sizes and positions. A tinted, bevelled panel holds the
 * program picture, a large product line, word-wrapped texts in fixed boxes and a button that opens
 * the home page, and an OK button sits below the panel. The constructor makes every widget and
 * then calls FormCreate, which writes the year into the notice line by replacing the template's
 * placeholder. The picture is read from a resource and decoded; if either step fails, its label
 * stays empty and the dialog still opens. showEvent makes OK the default and focused button on
 * every showing.
 */
#include "AboutBoxUnit.h"

#include <QDate>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <qdrawutil.h>

#include "accessibility.h"

#include "home_page.h"
#include "jpeg_image.h"
#include "pictures.h"
#include "prompts.h"
#include "widgets.h"

// Global pointer to the one dialog, null until someone assigns it (the test fixture does so in
// SetUp and resets it in TearDown).
kelmora::ui::TAboutBox* AboutBox = nullptr;

namespace kelmora::ui {

// QFrame::paintEvent is not called, so QFrame's own frame drawing is replaced by the two shade
// panels rather than added to; the whole rectangle is repainted whatever region the event names.
void TBevelPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    qDrawShadePanel(&p, r, palette(), true, 1);                       // outer, lowered
    // Inset by one pixel on every side, so the raised line sits just inside the lowered one and
    // neither covers the other.
    qDrawShadePanel(&p, r.adjusted(1, 1, -1, -1), palette(), false, 1);  // inner, raised
}

int TAboutBox::CurrentYear() { return QDate::currentDate().year(); }

// Only the first occurrence is replaced, four characters at the found index; text without "XXXX"
// comes back unchanged. For example, "a XXXX b XXXX" with year 5 becomes "a 5 b XXXX".
QString TAboutBox::ReplaceYearPlaceholder(QString text, int year) {
    const qsizetype at = text.indexOf(QStringLiteral("XXXX"));
    if (at >= 0) text.replace(at, 4, QString::number(year));
    return text;
}

// A function-local static: built on the first call and returned by reference, so every caller
// shares the same string.
const QString& TAboutBox::NoticeTemplate() {
    static const QString text = QStringLiteral("Copyright © XXXX Brenvik. MIT-Lizenz.");
    return text;
}

namespace {
// Fixed boxes, as the dialog's layout is fixed: measuring the texts here
// would lay them out once more at start-up for nothing.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const QRect& box) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    // Wrapping keeps longer texts inside the fixed box width; the box's height is not grown to fit
    // the text.
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(box);
    return label;
}
}  // namespace

// The year is a parameter that defaults to CurrentYear(), so a caller can fix the year that
// FormCreate writes.
TAboutBox::TAboutBox(QWidget* parent, int year) : QDialog(parent, kFixedDialogFlags) {
    SetUpFixedDialog(this, QStringLiteral("AboutBox"), QStringLiteral("Info"), QSize(664, 453));

    Panel1 = new TBevelPanel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    MarkAsGroup(Panel1, u"Über Kelmora");
    // 649 pixels wide at x 8 leaves 7 pixels before the right edge of the 664-pixel dialog.
    Panel1->setGeometry(8, 8, 649, 385);
    // Without auto-fill, the Window colour set on the palette below would not be painted as the
    // panel's background.
    Panel1->setAutoFillBackground(true);
    QPalette pal = Panel1->palette();
    pal.setColor(QPalette::Window, QColor(240, 202, 166));
    Panel1->setPalette(pal);

    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setGeometry(16, 40, 306, 322);
    // The decoded picture is stretched to the 306 by 322 box, whatever its own size is.
    ProgramIcon->setScaledContents(true);
    ProgramIcon->setAccessibleName(QStringLiteral("Programmbild"));
    QFile picture(QStringLiteral(":/pictures/programicon.jpg"));
    // A missing resource or an undecodable file leaves the label without a pixmap; no error is
    // shown.
    if (picture.open(QIODevice::ReadOnly)) {
        const QImage image = DecodeJpeg(picture.readAll());
        if (!image.isNull()) ProgramIcon->setPixmap(QPixmap::fromImage(image));
    }

    ProductName = new QLabel(QStringLiteral("Garantiert ein Original Brenvik Programm"), Panel1);
    ProductName->setObjectName(QStringLiteral("ProductName"));
    QFont big(QStringLiteral("Arial Narrow"));
    big.setPixelSize(24);
    big.setBold(true);
    ProductName->setFont(big);
    // Black text is set explicitly, so the product line does not depend on the style's text colour
    // on the tinted panel.
    QPalette black = ProductName->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    ProductName->setPalette(black);
    ProductName->setGeometry(8, 8, 630, 30);

    constexpr int x = 336;
    // Width of the text column: 649 − 336 − 12 = 301 pixels, leaving a 12-pixel margin before the
    // panel's right edge.
    constexpr int w = 649 - x - 12;
    // The label first gets the template with its placeholder; FormCreate at the end of the
    // constructor puts the year in.
    Copyright = MakeLabel(Panel1, "Copyright", NoticeTemplate(), QRect(x, 40, w, 16));
    Comments = MakeLabel(Panel1, "Comments",
                         QStringLiteral("Kelmora 1.0 bewahrt Ihre Paßwörter, PIN-Codes, Konto- "
                                        "und Telefonnummern in einer einzigen Datei auf, die "
                                        "durch Ihr Paßwort geschützt ist."),
                         QRect(x, 56, w, 48));
    Label1 = MakeLabel(Panel1, "Label1", QStringLiteral("Bitte beachten Sie:"),
                       QRect(x, 124, w, 16));
    // Copies the label's current font, so only the weight changes and family and size stay as they
    // are.
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    Label2 = MakeLabel(Panel1, "Label2",
                       QStringLiteral("Eine .kel-Datei wird mit Ihrem Paßwort nur verwürfelt, "
                                      "nicht verschlüsselt. Verschlüsselt speichern Sie als "
                                      "„Kelmora Tresor, verschlüsselt (*.kelx)“."),
                       QRect(x, 144, w, 48));
    Label3 = MakeLabel(Panel1, "Label3",
                       QStringLiteral("Auf unserer Homepage finden Sie Neuigkeiten, und dort "
                                      "sind Ihre Fragen und Anregungen willkommen:"),
                       QRect(x, 204, w, 32));

    BitBtnXP1 = MakeBitBtn(Panel1, QStringLiteral("BitBtnXP1"), QStyle::SP_DirHomeIcon,
                           HomePageCaption(), QRect(x, 240, 169, 25), false);
    // The same globe as on the main window's link button.
    BitBtnXP1->setIcon(PictureIcon(QStringLiteral("wwwlogo")));
    BitBtnXP1->setCursor(Qt::PointingHandCursor);
    connect(BitBtnXP1, &QPushButton::clicked, this, &TAboutBox::BitBtnXP1Click);

    // Parented to the dialog, not to the panel: at y 404 it sits below the panel, which ends at 8
    // + 385 = 393.
    BitBtn1 = MakeBitBtn(this, QStringLiteral("BitBtn1"), QStyle::SP_DialogOkButton,
                         QStringLiteral("OK"), QRect(241, 404, 181, 37), true);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);

    FormCreate(year);
}

void TAboutBox::FormCreate(int year) {
    // Works on the label's own text, so a second call finds no placeholder left and changes
    // nothing.
    Copyright->setText(ReplaceYearPlaceholder(Copyright->text(), year));
}

void TAboutBox::showEvent(QShowEvent* event) {
    // Set again on every showing, so Enter triggers OK however the last showing ended.
    BitBtn1->setDefault(true);
    BitBtn1->setFocus(Qt::OtherFocusReason);
    QDialog::showEvent(event);
}

void TAboutBox::BitBtnXP1Click() { Prompts::OpenUrl(HomePageUrl()); }

}  // namespace kelmora::ui
