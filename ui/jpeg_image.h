// Decodes the information dialog's JPEG picture with libjpeg directly.
#pragma once

#include <QByteArray>
#include <QImage>

namespace kelmora::ui {

// A null image when the data is not a decodable JPEG; never ends the
// process, whatever the bytes.
QImage DecodeJpeg(const QByteArray& data);

}  // namespace kelmora::ui
