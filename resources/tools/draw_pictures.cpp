// Draws the program's pictures into resources/pictures. They are committed;
// run this again only to change them:
//   cmake --build build --target draw_pictures && build/resources/tools/draw_pictures resources/pictures
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstdio>
#include <map>

namespace {

// Set once by main before any picture is drawn; every Save writes into this folder.
QString g_dir;

// A failed write is only reported on standard error, so the later pictures are still written and
// main still returns 0.
void Save(const QImage& image, const QString& name) {
    if (!image.save(g_dir + "/" + name)) std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
}

// 16 × 16 toolbar pictures in the classic 16-colour palette, one character
// a pixel; '.' is transparent.
const std::map<char, QRgb> kPalette = {
    {'k', qRgb(0, 0, 0)},       {'w', qRgb(255, 255, 255)}, {'g', qRgb(192, 192, 192)},
    {'d', qRgb(128, 128, 128)}, {'y', qRgb(255, 255, 0)},   {'o', qRgb(128, 128, 0)},
    {'b', qRgb(0, 0, 128)},     {'B', qRgb(0, 0, 255)},     {'c', qRgb(0, 128, 128)},
};

void SavePixelArt(const char* const rows[16], const QString& name) {
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const auto it = kPalette.find(rows[y][x]);
            if (it != kPalette.end()) img.setPixel(x, y, it->second);
        }
    Save(img, name + ".png");
    // Twice the size, pixel for pixel, stays sharp on high-density screens.
    Save(img.scaled(32, 32, Qt::IgnoreAspectRatio, Qt::FastTransformation), name + "@2x.png");
}

void ToolbarPictures() {
    // Each table is 16 rows of one palette character per pixel and is saved under the name passed
    // to SavePixelArt below.
    const char* const newSheet[16] = {
        "................", "...kkkkkkkk.....", "...kwwwwwwkk....", "...kwwwwwwkwk...",
        "...kwwwwwwkwwk..", "...kwwwwwwkkkkk.", "...kwwwwwwwwwwk.", "...kwwwwwwwwwwk.",
        "...kwwwwwwwwwwk.", "...kwwwwwwwwwwk.", "...kwwwwwwwwwwk.", "...kwwwwwwwwwwk.",
        "...kwwwwwwwwwwk.", "...kwwwwwwwwwwk.", "...kkkkkkkkkkkk.", "................"};
    const char* const openFolder[16] = {
        "................", "..........kkk...", ".........k...k.k", "..............kk",
        ".kkk.........kkk", "kywykkkkkkk.....", "kwywywywywk.....", "kywywywywyk.....",
        "kwywykkkkkkkkkkk", "kywykoooooooooko", "kwykoooooooooko.", "kykoooooooooko..",
        "kkoooooooooko...", "kkkkkkkkkkkk....", "................", "................"};
    const char* const floppy[16] = {
        "................", ".kkkkkkkkkkkkkk.", ".kbkwwwwwwwwkbk.", ".kbkwwwwwwwwkkk.",
        ".kbkwddddddwkbk.", ".kbkwwwwwwwwkbk.", ".kbkkkkkkkkkkbk.", ".kbbbbbbbbbbbbk.",
        ".kbbkkkkkkkkbbk.", ".kbbkggggkdkbbk.", ".kbbkggggkdkbbk.", ".kbbkggggkdkbbk.",
        ".kbbkggggkdkbbk.", "..kkkkkkkkkkkkk.", "................", "................"};
    SavePixelArt(newSheet, "new");
    SavePixelArt(openFolder, "open");
    SavePixelArt(floppy, "save");
}

// Size is in logical pixels multiplied by scale, so QSize(101, 30) at scale 2 gives 202 × 60. The
// painter's later scale call lets the drawing code keep logical coordinates.
QImage Canvas(QSize size, int scale, QColor fill) {
    QImage img(size * scale, QImage::Format_ARGB32);
    img.fill(fill);
    return img;
}

// A glossy pill with one word on it, as the bottom panel's picture buttons.
void Pill(const QString& word, bool pressed, const QString& name) {
    for (int scale : {1, 2}) {
        QImage img = Canvas(QSize(101, 30), scale, QColor(212, 208, 200));
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        // One pixel of margin on each side keeps the 1-pixel outline inside the canvas. A radius
        // of 14 on a 28-high body rounds the ends almost to half circles.
        const QRectF body(1, 1, 99, 28);
        QLinearGradient shade(0, 1, 0, 29);
        if (pressed) {
            shade.setColorAt(0, QColor(150, 146, 138));
            shade.setColorAt(0.5, QColor(112, 108, 100));
            shade.setColorAt(1, QColor(72, 68, 62));
        } else {
            shade.setColorAt(0, QColor(246, 242, 234));
            shade.setColorAt(0.5, QColor(222, 214, 200));
            shade.setColorAt(1, QColor(168, 160, 146));
        }
        p.setPen(QPen(pressed ? QColor(52, 50, 46) : QColor(128, 122, 112), 1));
        p.setBrush(shade);
        p.drawRoundedRect(body, 14, 14);
        // Darker towards both ends.
        QLinearGradient ends(1, 0, 100, 0);
        // The stops at 0.18 and 0.82 leave the middle clear, so only about 18 pixels at each end
        // darken, from alpha 60 down to 0.
        ends.setColorAt(0, QColor(0, 0, 0, 60));
        ends.setColorAt(0.18, QColor(0, 0, 0, 0));
        ends.setColorAt(0.82, QColor(0, 0, 0, 0));
        ends.setColorAt(1, QColor(0, 0, 0, 60));
        p.setPen(Qt::NoPen);
        p.setBrush(ends);
        p.drawRoundedRect(body, 14, 14);
        // The lighter band along the top.
        QLinearGradient gloss(0, 2, 0, 14);
        gloss.setColorAt(0, QColor(255, 255, 255, pressed ? 110 : 200));
        gloss.setColorAt(1, QColor(255, 255, 255, 0));
        p.setBrush(gloss);
        // The gloss is inset 8 pixels at each side and fades to transparent by y = 14, so it
        // covers only the upper half of the body.
        p.drawRoundedRect(QRectF(8, 2.5, 85, 11), 6, 6);

        QFont serif(QStringLiteral("DejaVu Serif"));
        serif.setPixelSize(19);
        serif.setBold(true);
        p.setFont(serif);
        const QRectF textBox(0, 0, 101, 30);
        // When pressed, a dark copy offset 1.2 pixels down and right is drawn first and the yellow
        // word over it, as a shadow. When not pressed, a single blue word is drawn.
        if (pressed) {
            p.setPen(QColor(16, 24, 80));
            p.drawText(textBox.translated(1.2, 1.2), Qt::AlignCenter, word);
            p.setPen(QColor(255, 222, 40));
        } else {
            p.setPen(QColor(20, 50, 170));
        }
        p.drawText(textBox, Qt::AlignCenter, word);
        p.end();
        Save(img, name + (scale == 2 ? "@2x.png" : ".png"));
    }
}

// The maker's small logo for the home page button: a globe.
void WwwLogo() {
    // Drawn the same way as Pill, at 24 × 24 and 48 × 48 on a transparent background.
    for (int scale : {1, 2}) {
        QImage img = Canvas(QSize(24, 24), scale, Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        QRadialGradient sea(QPointF(9, 8), 14);
        sea.setColorAt(0, QColor(120, 180, 255));
        sea.setColorAt(1, QColor(10, 60, 170));
        p.setBrush(sea);
        p.setPen(QPen(QColor(0, 0, 90), 1));
        p.drawEllipse(QRectF(2, 2, 20, 20));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(220, 235, 255), 0.8));
        // A narrower ellipse, the two centre lines and two half-arcs draw the globe's lines. Qt
        // arc angles are in sixteenths of a degree, so 180 * 16 is a half turn.
        p.drawEllipse(QRectF(7, 2, 10, 20));
        p.drawLine(QPointF(12, 2), QPointF(12, 22));
        p.drawLine(QPointF(2, 12), QPointF(22, 12));
        p.drawArc(QRectF(3, 5, 18, 4), 0, 180 * 16);
        p.drawArc(QRectF(3, 15, 18, 4), 180 * 16, 180 * 16);
        p.end();
        Save(img, QStringLiteral("wwwlogo") + (scale == 2 ? "@2x.png" : ".png"));
    }
}

// A safe with a key: the application icon and the centre of the
// information dialog's picture.
void DrawSafe(QPainter& p, const QRectF& r) {
    // Every length is a multiple of u, a hundredth of the rect's width, so one drawing serves
    // every size. Both callers pass a square rect.
    const qreal u = r.width() / 100.0;
    QLinearGradient steel(r.topLeft(), r.bottomRight());
    steel.setColorAt(0, QColor(120, 130, 150));
    steel.setColorAt(1, QColor(40, 46, 60));
    p.setPen(QPen(QColor(20, 22, 30), 2 * u));
    p.setBrush(steel);
    // The body is inset 4 units, and 8 at the bottom, to leave room for the feet drawn last.
    p.drawRoundedRect(r.adjusted(4 * u, 4 * u, -4 * u, -8 * u), 8 * u, 8 * u);
    QLinearGradient door(r.topLeft(), r.bottomRight());
    door.setColorAt(0, QColor(170, 180, 198));
    door.setColorAt(1, QColor(80, 88, 106));
    p.setBrush(door);
    p.drawRoundedRect(r.adjusted(12 * u, 12 * u, -12 * u, -16 * u), 5 * u, 5 * u);
    // The dial's centre sits 2 units above the rect's centre, and its highlight is offset up and
    // to the left.
    const QPointF c = r.center() + QPointF(0, -2 * u);
    QRadialGradient dial(c - QPointF(5 * u, 5 * u), 22 * u);
    dial.setColorAt(0, QColor(255, 236, 150));
    dial.setColorAt(1, QColor(180, 130, 20));
    p.setBrush(dial);
    p.drawEllipse(c, 18 * u, 18 * u);
    p.setPen(QPen(QColor(90, 60, 0), 2 * u));
    // Twelve ticks 30 degrees apart. save and restore undo each translate and rotate, so every
    // tick starts from the unrotated painter.
    for (int i = 0; i < 12; ++i) {
        p.save();
        p.translate(c);
        p.rotate(i * 30);
        p.drawLine(QPointF(0, -17 * u), QPointF(0, -13 * u));
        p.restore();
    }
    p.setBrush(QColor(40, 30, 10));
    p.setPen(Qt::NoPen);
    p.drawEllipse(c, 4 * u, 4 * u);
    p.setBrush(QColor(30, 30, 36));
    // Two feet 12 units wide, 14 units in from each side, below the body.
    p.drawRect(QRectF(r.left() + 14 * u, r.bottom() - 9 * u, 12 * u, 6 * u));
    p.drawRect(QRectF(r.right() - 26 * u, r.bottom() - 9 * u, 12 * u, 6 * u));
}

void AppIcon() {
    // Each size is drawn directly rather than scaled from one image, so small icons keep sharp
    // edges.
    for (int size : {16, 32, 48, 64, 128, 256}) {
        QImage img(size, size, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        DrawSafe(p, QRectF(0, 0, size, size));
        p.end();
        Save(img, QStringLiteral("kelmora-%1.png").arg(size));
    }
}

void ProgramIcon() {
    // Format_RGB32 has no alpha channel, and the sky fill covers every pixel, so the JPEG has no
    // transparency to lose.
    QImage img(306, 322, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 322);
    sky.setColorAt(0, QColor(32, 54, 110));
    sky.setColorAt(1, QColor(180, 110, 60));
    p.fillRect(img.rect(), sky);
    p.setPen(Qt::NoPen);
    // Fixed multipliers taken modulo the size place the stars, so every run draws the same sky. y
    // stays within the top 150 rows, and alpha ranges from 80 to 229.
    for (int i = 0; i < 60; ++i) {
        const int x = (i * 97) % 306;
        const int y = (i * 53) % 150;
        p.setBrush(QColor(255, 255, 230, 80 + (i * 37) % 150));
        p.drawEllipse(QPointF(x, y), 1.2, 1.2);
    }
    // A 200-wide safe centred across the 306-pixel width: 53 + 200 + 53 = 306.
    DrawSafe(p, QRectF(53, 60, 200, 200));
    QFont serif(QStringLiteral("DejaVu Serif"));
    serif.setPixelSize(34);
    serif.setBold(true);
    p.setFont(serif);
    // The dark copy sits 2 pixels right of and below the gold title drawn after it, and so acts as
    // its shadow.
    p.setPen(QColor(20, 14, 6));
    p.drawText(QRectF(2, 262, 306, 50), Qt::AlignCenter, QStringLiteral("Kelmora"));
    p.setPen(QColor(255, 226, 120));
    p.drawText(QRectF(0, 260, 306, 50), Qt::AlignCenter, QStringLiteral("Kelmora"));
    p.end();
    QImageWriter writer(g_dir + "/programicon.jpg", "jpeg");
    writer.setQuality(88);
    // Quality and progressive scanning apply only to this JPEG; the PNGs go through QImage::save
    // with its defaults.
    writer.setProgressiveScanWrite(true);
    if (!writer.write(img)) std::fprintf(stderr, "cannot write the JPEG picture\n");
}

}  // namespace

int main(int argc, char** argv) {
    // A QGuiApplication must exist before fonts and text drawing are used, even though no window
    // is shown.
    QGuiApplication app(argc, argv);
    // Exactly one argument, the output folder, is accepted; anything else exits with 2 before
    // anything is written.
    if (argc != 2) {
        std::fprintf(stderr, "usage: draw_pictures <folder>\n");
        return 2;
    }
    g_dir = QString::fromLocal8Bit(argv[1]);
    // mkpath also creates missing parent folders. If the folder still cannot be made, each Save
    // reports its own failure.
    QDir().mkpath(g_dir);
    ToolbarPictures();
    Pill(QStringLiteral("Ueber"), false, QStringLiteral("ueberbtn"));
    Pill(QStringLiteral("Ueber"), true, QStringLiteral("ueberBtn2"));
    Pill(QStringLiteral("Ende"), false, QStringLiteral("EndeBtn"));
    Pill(QStringLiteral("Ende"), true, QStringLiteral("EndeBtnDown"));
    WwwLogo();
    AppIcon();
    ProgramIcon();
    return 0;
}
