/*
 * Draws the main window's small action pictures and the application icon in code with QPainter.
 * Each small picture is laid out in a 16-unit square: SmallImagePixmap clears a pixmap, scales the
 * painter by size/16 and lets DrawImage pick the shapes by index. The same geometry therefore
 * yields both the 16 and 32 pixel pixmaps that SmallImage packs into one QIcon. ApplicationPixmap
 * works the same way over a 48-unit square, and ApplicationIcon collects it at several sizes. The
 * small helpers share the file's colour constants, so the pictures keep one ink and one set of
 * tints.
 */
#include "qlMainFormImages.h"

#include <QPainter>
#include <QPainterPath>

namespace ql::ui {
namespace {

const QColor kInk(0x33, 0x3B, 0x4A);
const QColor kPaper(0xFF, 0xFF, 0xF4);
const QColor kBlue(0x2B, 0x6C, 0xC4);
const QColor kGreen(0x2E, 0x9B, 0x3E);
const QColor kRed(0xD0, 0x32, 0x2E);
const QColor kYellow(0xF2, 0xC1, 0x4E);

// Round caps and joins keep line ends soft after scaling. The width is in drawing units, so after
// a scale of 2 (32 px) a 1-unit pen paints 2 px wide.
QPen Pen(const QColor& color, double width = 1.0) {
  return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// An envelope occupying rect (in the 16-unit drawing space).
void Envelope(QPainter& p, const QRectF& r) {
  p.setPen(Pen(kInk));
  p.setBrush(kPaper);
  p.drawRect(r);
  // The flap is an open V whose tip sits at 60% of the height. For the rect (1.5, 4.5, 10, 8) the
  // tip is at (6.5, 9.3).
  QPainterPath flap;
  flap.moveTo(r.topLeft());
  flap.lineTo(r.center().x(), r.top() + r.height() * 0.6);
  flap.lineTo(r.topRight());
  // The brush is cleared first; with the paper brush still set, the open path would be filled as a
  // closed triangle.
  p.setBrush(Qt::NoBrush);
  p.drawPath(flap);
}

// arm is half the bar's length. For example, c = (12, 4) with arm 2.6 spans x 9.4..14.6 and y
// 1.4..6.6.
void Plus(QPainter& p, const QPointF& c, double arm, const QColor& color) {
  p.setPen(Pen(color, 2.2));
  p.drawLine(QPointF(c.x() - arm, c.y()), QPointF(c.x() + arm, c.y()));
  p.drawLine(QPointF(c.x(), c.y() - arm), QPointF(c.x(), c.y() + arm));
}

void Cross(QPainter& p, const QPointF& c, double arm, const QColor& color, double width = 2.4) {
  p.setPen(Pen(color, width));
  p.drawLine(QPointF(c.x() - arm, c.y() - arm), QPointF(c.x() + arm, c.y() + arm));
  p.drawLine(QPointF(c.x() - arm, c.y() + arm), QPointF(c.x() + arm, c.y() - arm));
}

// A filled circle inset 1.5 units on every side, outlined in a darker shade of its own colour,
// with a white letter centred in it. The pixel size is in drawing units too, so the letter grows
// with the painter's scale.
void Disc(QPainter& p, const QColor& color, const QString& letter) {
  p.setPen(Pen(color.darker(130)));
  p.setBrush(color);
  p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(11);
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRectF(1.5, 1.5, 13, 13), Qt::AlignCenter, letter);
}

// An index with no case draws nothing and leaves the pixmap fully transparent.
void DrawImage(QPainter& p, int index) {
  switch (index) {
    case 0: {  // exit: an open door and an arrow leaving it
      p.setPen(Pen(kInk));
      p.setBrush(QColor(0xB9, 0x8A, 0x5A));
      p.drawRect(QRectF(2.5, 1.5, 7, 13));
      p.setBrush(kInk);
      p.drawEllipse(QPointF(8, 8.5), 0.6, 0.6);
      p.setPen(Pen(kRed, 1.8));
      p.drawLine(QPointF(7.5, 8), QPointF(14, 8));
      p.drawLine(QPointF(11.5, 5.5), QPointF(14, 8));
      p.drawLine(QPointF(11.5, 10.5), QPointF(14, 8));
      break;
    }
    case 1: {  // open: a folder
      p.setPen(Pen(QColor(0x9A, 0x6E, 0x10)));
      p.setBrush(kYellow.darker(110));
      QPainterPath back;
      back.moveTo(1.5, 3.5);
      back.lineTo(6, 3.5);
      back.lineTo(7.5, 5);
      back.lineTo(13.5, 5);
      back.lineTo(13.5, 13.5);
      back.lineTo(1.5, 13.5);
      back.closeSubpath();
      p.drawPath(back);
      p.setBrush(kYellow);
      QPainterPath front;
      front.moveTo(1.5, 13.5);
      front.lineTo(4, 7.5);
      front.lineTo(15, 7.5);
      front.lineTo(13.5, 13.5);
      front.closeSubpath();
      p.drawPath(front);
      break;
    }
    case 2: {  // save: a diskette
      p.setPen(Pen(kInk));
      p.setBrush(kBlue);
      QPainterPath body;
      body.moveTo(1.5, 1.5);
      body.lineTo(12.5, 1.5);
      body.lineTo(14.5, 3.5);
      body.lineTo(14.5, 14.5);
      body.lineTo(1.5, 14.5);
      body.closeSubpath();
      p.drawPath(body);
      p.setBrush(Qt::white);
      p.drawRect(QRectF(4.5, 1.5, 7, 5));
      p.setBrush(QColor(0xDD, 0xE4, 0xF0));
      p.drawRect(QRectF(3.5, 9.5, 9, 5));
      p.setBrush(kInk);
      p.drawRect(QRectF(9, 2.5, 1.5, 3));
      break;
    }
    case 3:  // add: an envelope and a plus
      Envelope(p, QRectF(1.5, 4.5, 10, 8));
      Plus(p, QPointF(12, 4), 2.6, kGreen);
      break;
    case 4: {  // edit: a pencil over a line
      p.setPen(Pen(kInk));
      p.drawLine(QPointF(1.5, 14.5), QPointF(8.5, 14.5));
      p.setBrush(kYellow);
      QPainterPath pencil;
      pencil.moveTo(2.5, 13.5);
      pencil.lineTo(3.5, 10);
      pencil.lineTo(11.5, 2);
      pencil.lineTo(14, 4.5);
      pencil.lineTo(6, 12.5);
      pencil.closeSubpath();
      p.drawPath(pencil);
      p.setBrush(QColor(0xE8, 0x8C, 0x8C));
      QPainterPath tip;
      tip.moveTo(11.5, 2);
      tip.lineTo(12.8, 0.7);
      tip.lineTo(15.3, 3.2);
      tip.lineTo(14, 4.5);
      tip.closeSubpath();
      p.drawPath(tip);
      p.drawLine(QPointF(3.5, 10), QPointF(6, 12.5));
      break;
    }
    case 5:  // delete: an envelope crossed out
      Envelope(p, QRectF(1.5, 3.5, 10, 8));
      Cross(p, QPointF(11.5, 11.5), 2.6, kRed);
      break;
    case 6:  // an address card (no action uses it)
      Envelope(p, QRectF(1.5, 3.5, 13, 9));
      break;
    case 7: {  // clean list: a funnel with sparkles
      p.setPen(Pen(kInk));
      p.setBrush(QColor(0x7C, 0xB8, 0xE8));
      QPainterPath funnel;
      funnel.moveTo(1.5, 2.5);
      funnel.lineTo(12.5, 2.5);
      funnel.lineTo(8.5, 8);
      funnel.lineTo(8.5, 13.5);
      funnel.lineTo(5.5, 14.5);
      funnel.lineTo(5.5, 8);
      funnel.closeSubpath();
      p.drawPath(funnel);
      p.setPen(Pen(kGreen, 1.4));
      p.drawLine(QPointF(13, 8), QPointF(13, 13));
      p.drawLine(QPointF(10.5, 10.5), QPointF(15.5, 10.5));
      break;
    }
    case 8: {  // clear: a waste bin
      p.setPen(Pen(kInk));
      p.setBrush(QColor(0xC8, 0xCE, 0xD6));
      QPainterPath bin;
      bin.moveTo(3.5, 4.5);
      bin.lineTo(12.5, 4.5);
      bin.lineTo(11.5, 14.5);
      bin.lineTo(4.5, 14.5);
      bin.closeSubpath();
      p.drawPath(bin);
      p.drawLine(QPointF(2, 3.5), QPointF(14, 3.5));
      p.drawRect(QRectF(6.5, 1.5, 3, 2));
      p.drawLine(QPointF(6.5, 6.5), QPointF(6.5, 12.5));
      p.drawLine(QPointF(9.5, 6.5), QPointF(9.5, 12.5));
      break;
    }
    case 9: {  // move to Remove List: an arrow into a red-barred box
      p.setPen(Pen(kInk));
      p.setBrush(QColor(0xF6, 0xD5, 0xD3));
      p.drawRect(QRectF(8.5, 2.5, 6, 11));
      p.setPen(Pen(kRed, 1.6));
      p.drawLine(QPointF(10, 5), QPointF(13, 11));
      p.setPen(Pen(kBlue, 2.0));
      p.drawLine(QPointF(1.5, 8), QPointF(9, 8));
      p.drawLine(QPointF(6, 5), QPointF(9, 8));
      p.drawLine(QPointF(6, 11), QPointF(9, 8));
      break;
    }
    case 10:  // about
      Disc(p, kBlue, QStringLiteral("i"));
      break;
    case 11:  // help
      Disc(p, kGreen, QStringLiteral("?"));
      break;
    default:
      break;
  }
}

}  // namespace

QPixmap SmallImagePixmap(int index, int size) {
  QPixmap pixmap(size, size);
  // A new QPixmap's contents are undefined, so it is cleared to transparent before any drawing.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  // Maps the 16-unit layout onto the pixmap. With size 32 the factor is 2.0, so a point at 1.5
  // lands at 3 px.
  painter.scale(size / 16.0, size / 16.0);
  DrawImage(painter, index);
  return pixmap;
}

QIcon SmallImage(int index) {
  // The range check lives here only; SmallImagePixmap with a bad index still returns a blank
  // transparent pixmap.
  if (index < 0 || index >= kSmallImageCount) return QIcon();
  QIcon icon;
  // QIcon picks whichever of the two pixmaps fits the size requested, so high-density screens get
  // the sharp 32-pixel picture.
  icon.addPixmap(SmallImagePixmap(index, 16));
  icon.addPixmap(SmallImagePixmap(index, 32));
  return icon;
}

QPixmap ApplicationPixmap(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // Uses a 48-unit layout. At size 16 the factor is 1/3, so the 34-unit envelope is about 11 px
  // wide.
  p.scale(size / 48.0, size / 48.0);
  // Envelope.
  p.setPen(QPen(kInk, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(kPaper);
  p.drawRoundedRect(QRectF(3, 14, 34, 26), 2, 2);
  QPainterPath flap;
  flap.moveTo(3, 15);
  flap.lineTo(20, 30);
  flap.lineTo(37, 15);
  p.setBrush(Qt::NoBrush);
  p.drawPath(flap);
  // Quill.
  QPainterPath feather;
  feather.moveTo(22, 38);
  // Two cubic curves run from the nib at (22, 38) out to the tip at (46, 2) and back, forming a
  // closed leaf. The white line drawn next is its shaft.
  feather.cubicTo(26, 22, 34, 8, 46, 2);
  feather.cubicTo(44, 14, 36, 28, 22, 38);
  p.setPen(QPen(kBlue.darker(140), 1.5));
  p.setBrush(kBlue);
  p.drawPath(feather);
  p.setPen(QPen(Qt::white, 1.2));
  p.drawLine(QPointF(23, 37), QPointF(42, 8));
  return pixmap;
}

QIcon ApplicationIcon() {
  QIcon icon;
  // Each size is painted separately rather than scaled from one bitmap, so small sizes stay crisp.
  for (int size : {16, 24, 32, 48, 64, 128}) icon.addPixmap(ApplicationPixmap(size));
  return icon;
}

}  // namespace ql::ui
