/*
 * Turns compiled-in pixel tables into icons by name, without decoding anything. Names are found by
 * a linear search, and an "@2x" variant, where present, is added as the double-density pixmap.
 */
#include "pictures.h"

#include <QImage>

namespace kelmora::ui {
namespace {

const picture_data::TPicture* Find(QStringView name) {
    for (std::size_t i = 0; i < picture_data::kPictureCount; ++i)
        if (name == QLatin1String(picture_data::kPictures[i].name))
            return &picture_data::kPictures[i];
    return nullptr;
}

// The image refers to the compiled-in pixels, which last as long as the
// program; nothing is decoded.
QPixmap Pixmap(const picture_data::TPicture& p, qreal ratio) {
    QImage image(reinterpret_cast<const uchar*>(p.pixels), p.width, p.height,
                 static_cast<qsizetype>(p.width) * 4, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    return QPixmap::fromImage(image);
}

}  // namespace

QIcon PictureIcon(const QString& name) {
    QIcon icon;
    // An unknown name gives an empty icon rather than an error.
    if (const auto* normal = Find(name)) icon.addPixmap(Pixmap(*normal, 1));
    if (const auto* doubled = Find(name + QLatin1String("@2x")))
        icon.addPixmap(Pixmap(*doubled, 2));
    return icon;
}

QIcon ProgramIcon() {
    QIcon icon;
    // Sizes with no compiled-in picture are skipped. For 32, the name looked up is "kelmora-32".
    for (int size : {16, 32, 48, 256})
        if (const auto* p = Find(QStringLiteral("kelmora-%1").arg(size)))
            icon.addPixmap(Pixmap(*p, 1));
    return icon;
}

}  // namespace kelmora::ui
