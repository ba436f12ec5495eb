/*
 * Chooses per line between UTF-8 and Latin-1 with a strict validator, and turns paths to and from
 * bytes through QFile's file name encoding.
 */
#include "qlTextConv.h"

#include <QByteArray>
#include <QFile>

namespace ql::ui {

bool IsUtf8(std::string_view bytes) {
  size_t i = 0;
  const size_t n = bytes.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t extra = 0;
    unsigned min = 0;
    unsigned code = 0;
    // 0xC0 and 0xC1 never lead (they only start overlong forms), nor do continuation bytes
    // 0x80-0xBF or bytes from 0xF5 up.
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1, min = 0x80, code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2, min = 0x800, code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3, min = 0x10000, code = c & 0x07;
    } else {
      return false;
    }
    // A lead needs extra bytes after it: 0xE2 0x82 at the end leaves n - i = 2, not more than
    // extra 2, so it fails.
    if (n - i <= extra) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const auto d = static_cast<unsigned char>(bytes[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      code = (code << 6) | (d & 0x3F);
    }
    // Rejects overlong forms (0xE0 0x80 0x80 decodes to 0, below 0x800), values past 0x10FFFF and
    // UTF-16 surrogates.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

QString LineText(std::string_view bytes) {
  const auto size = static_cast<qsizetype>(bytes.size());
  return IsUtf8(bytes) ? QString::fromUtf8(bytes.data(), size)
                       : QString::fromLatin1(bytes.data(), size);
}

std::string LineBytes(const QString& text, std::string_view replaced) {
  // An empty replaced text always yields UTF-8; Latin-1 is chosen only when every character fits
  // in one byte.
  if (!replaced.empty() && !IsUtf8(replaced)) {
    bool latin1 = true;
    for (const QChar ch : text) latin1 = latin1 && ch.unicode() <= 0xFF;
    if (latin1) return text.toLatin1().toStdString();
  }
  return text.toUtf8().toStdString();
}

std::string PathBytes(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

QString PathText(std::string_view bytes) {
  return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

}  // namespace ql::ui
