// qlJpegDecoder: decodes JPEG data with libjpeg into a QImage.
//
// Contract: DecodeJpeg takes the complete bytes of a JPEG file and returns an
// RGB32 image of the picture's size, or a null image when the data is not a
// JPEG libjpeg can decode (the reason goes to *error when given). Grey-scale
// and colour pictures are both accepted; libjpeg's own messages never reach
// stderr. Pure function, no Qt image plug-ins involved.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace ql::ui {

QImage DecodeJpeg(const QByteArray& data, QString* error = nullptr);

}  // namespace ql::ui
