// The program's pictures, compiled in as ready pixels (premultiplied ARGB,
// one 32-bit word a pixel) by resources/tools/embed_pictures.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <cstddef>
#include <cstdint>

namespace kelmora::ui {

namespace picture_data {
struct TPicture {
    const char* name;
    int width;
    int height;
    const uint32_t* pixels;
};
extern const TPicture kPictures[];
extern const std::size_t kPictureCount;
}  // namespace picture_data

// The picture of that name (without ".png") and its double-resolution form
// "name@2x" where there is one; a null icon for an unknown name.
QIcon PictureIcon(const QString& name);

// The window icon in every size it is drawn in.
QIcon ProgramIcon();

}  // namespace kelmora::ui
