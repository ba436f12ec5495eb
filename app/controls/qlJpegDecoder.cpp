// JPEG decoding through libjpeg. libjpeg reports fatal errors through a
// callback that must not return; we leave with longjmp back into a frame that
// holds only plain C data, so no C++ destructor is ever skipped.
#include "qlJpegDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

extern "C" {
#include <jpeglib.h>
}

namespace ql::ui {
namespace {

struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

extern "C" void OnFatalError(j_common_ptr info) {
  auto* manager = reinterpret_cast<ErrorManager*>(info->err);
  (*info->err->format_message)(info, manager->message);
  std::longjmp(manager->jump, 1);
}

extern "C" void OnMessage(j_common_ptr /*info*/, int /*level*/) {
  // Warnings and trace messages are not printed.
}

// Receives the picture's size and hands out one row buffer per scan line; the
// decoder calls it between libjpeg calls only, never from inside libjpeg.
struct RowSink {
  void* context;
  bool (*begin)(void* context, int width, int height);
  unsigned char* (*row)(void* context, int y);
};

// Decodes into the sink. Returns false with message filled on failure.
// Only trivially destructible locals live in this frame.
bool DecodeInto(const unsigned char* data, unsigned long size, const RowSink& sink, char* message) {
  jpeg_decompress_struct info;
  std::memset(&info, 0, sizeof info);
  ErrorManager errors;
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = OnFatalError;
  errors.base.emit_message = OnMessage;
  errors.message[0] = '\0';
  if (setjmp(errors.jump) != 0) {
    std::strncpy(message, errors.message, JMSG_LENGTH_MAX);
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, size);
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;  // grey and YCbCr pictures both come out as RGB
  jpeg_start_decompress(&info);
  if (info.output_components != 3 || !sink.begin(sink.context, static_cast<int>(info.output_width),
                                                 static_cast<int>(info.output_height))) {
    std::strncpy(message, "Unsupported picture layout", JMSG_LENGTH_MAX);
    jpeg_destroy_decompress(&info);
    return false;
  }
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = sink.row(sink.context, static_cast<int>(info.output_scanline));
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

struct Target {
  QImage image;
  QByteArray rgb;  // one scan line of packed RGB
  int width = 0;
};

}  // namespace

QImage DecodeJpeg(const QByteArray& data, QString* error) {
  if (data.isEmpty()) {
    if (error) *error = QStringLiteral("No picture data");
    return {};
  }
  // libjpeg writes each scan line into the packed buffer; it is then copied
  // into the image's row, so the pixels never depend on the image's layout.
  struct Builder {
    Target target;
    int pendingRow = -1;
    void Flush() {
      if (pendingRow < 0) return;
      auto* out = reinterpret_cast<QRgb*>(target.image.scanLine(pendingRow));
      const auto* in = reinterpret_cast<const unsigned char*>(target.rgb.constData());
      for (int x = 0; x < target.width; ++x) out[x] = qRgb(in[3 * x], in[3 * x + 1], in[3 * x + 2]);
      pendingRow = -1;
    }
  } builder;

  RowSink sink;
  sink.context = &builder;
  sink.begin = [](void* context, int width, int height) {
    auto* b = static_cast<Builder*>(context);
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return false;
    b->target.image = QImage(width, height, QImage::Format_RGB32);
    if (b->target.image.isNull()) return false;
    b->target.rgb.resize(3 * width);
    b->target.width = width;
    return true;
  };
  sink.row = [](void* context, int y) {
    auto* b = static_cast<Builder*>(context);
    b->Flush();
    b->pendingRow = y;
    return reinterpret_cast<unsigned char*>(b->target.rgb.data());
  };

  char message[JMSG_LENGTH_MAX] = {};
  const bool ok = DecodeInto(reinterpret_cast<const unsigned char*>(data.constData()),
                             static_cast<unsigned long>(data.size()), sink, message);
  if (!ok) {
    if (error) *error = QString::fromLocal8Bit(message);
    return {};
  }
  builder.Flush();
  return builder.target.image;
}

}  // namespace ql::ui
