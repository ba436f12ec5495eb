/*
 * Builds the fixed-size About box by hand: a white grooved panel holds the program icon, title, a
 * clickable web address, version, notice and a right-aligned word at its foot, with a Close button
 * below. Every way out (Close, Escape, the close box, Enter through the default button) ends in
 * done(mrCancel). Clicking the address opens it and marks the label visited.
 */
#include "qlAboutDlg.h"

#include <QApplication>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include "qlDialogCommon.h"
#include "qlLinkLabel.h"
#include "qlModalResult.h"
#include "qlShell.h"
#include "qlVersion.h"

namespace ql::ui {

namespace {

// Sizes are in pixels, not points, so the text keeps its size against the dialog's fixed pixel
// geometry.
QFont PixelFont(const QString& family, int pixels, bool bold = false) {
  QFont font(family);
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

void AddShadow(QWidget* label) {
  auto* shadow = new QGraphicsDropShadowEffect(label);
  shadow->setOffset(1, 1);
  // A zero blur gives a hard grey copy of the text one pixel down and to the right.
  shadow->setBlurRadius(0);
  shadow->setColor(QColor(160, 160, 160));
  label->setGraphicsEffect(shadow);
}

// The program's icon: the application's own when it has one, else a drawn
// envelope with the program's initial.
QPixmap ProgramIcon(int size) {
  const QIcon icon = QApplication::windowIcon();
  // An icon with no listed sizes falls through to the drawn envelope.
  if (!icon.isNull() && !icon.availableSizes().isEmpty()) return icon.pixmap(size, size);
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // For size 33 the envelope spans x 1.5 to 31.5 and y 6.5 to 26.5.
  const QRectF body(1.5, 6.5, size - 3, size - 13);
  p.setPen(QPen(QColor(32, 64, 128), 1.5));
  p.setBrush(QColor(236, 242, 252));
  p.drawRoundedRect(body, 3, 3);
  QPainterPath flap;
  flap.moveTo(body.topLeft());
  // The flap's point sits two pixels below the body's centre, at y 18.5 for size 33.
  flap.lineTo(body.center().x(), body.center().y() + 2);
  flap.lineTo(body.topRight());
  p.setBrush(Qt::NoBrush);
  p.drawPath(flap);
  p.setBrush(QColor(49, 106, 197));
  p.setPen(Qt::NoPen);
  // Badge of radius 8 in the bottom right corner: for size 33 its centre is (24, 24), and the
  // initial's 16-pixel box starting at 16 covers it exactly.
  p.drawEllipse(QPointF(size - 9, size - 9), 8, 8);
  p.setPen(Qt::white);
  p.setFont(PixelFont(QStringLiteral("Arial"), 12, true));
  p.drawText(QRectF(size - 17, size - 17, 16, 16), Qt::AlignCenter, QStringLiteral("Q"));
  return pixmap;
}

}  // namespace

TformAbout::TformAbout(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("formAbout"));
  ql::ui::UseDialogFont(this);
  ql::ui::UseFixedBorder(this, QSize(331, 233));
  setWindowTitle(QStringLiteral("About Quillon"));

  auto* btnClose = ql::ui::MakeButton(this, QStringLiteral("btnClose"), QStringLiteral("&Close"),
                                      131, 203, 75, ql::ui::TGlyph::Close);
  btnClose->setDefault(true);
  // Close gives the same mrCancel as reject(), so the caller sees one result whatever closes the
  // box.
  connect(btnClose, &QPushButton::clicked, this, [this] { done(ql::ui::mrCancel); });

  auto* panelWhite = new QFrame(this);
  panelWhite->setObjectName(QStringLiteral("panelWhite"));
  panelWhite->setGeometry(8, 8, 315, 191);
  panelWhite->setFrameStyle(QFrame::Box | QFrame::Sunken);  // a groove
  panelWhite->setAutoFillBackground(true);
  QPalette white = panelWhite->palette();
  white.setColor(QPalette::Window, Qt::white);
  white.setColor(QPalette::WindowText, Qt::black);
  panelWhite->setPalette(white);

  auto* imgIcon = new QLabel(panelWhite);
  imgIcon->setObjectName(QStringLiteral("imgIcon"));
  imgIcon->setGeometry(16, 16, 33, 33);
  imgIcon->setPixmap(ProgramIcon(33));

  auto* lblTitle = new QLabel(QStringLiteral("Quillon"), panelWhite);
  lblTitle->setObjectName(QStringLiteral("lblTitle"));
  lblTitle->setFont(PixelFont(QStringLiteral("Arial"), 32, true));
  // adjustSize runs before move, so the label is as wide as its text when it is placed.
  lblTitle->adjustSize();
  lblTitle->move(58, 14);
  AddShadow(lblTitle);

  auto* lblWebSite = new QLabel(QStringLiteral("Stop by our web site at"), panelWhite);
  lblWebSite->setObjectName(QStringLiteral("lblWebSite"));
  lblWebSite->setFont(PixelFont(QStringLiteral("Arial"), 13));
  lblWebSite->adjustSize();
  lblWebSite->move(60, 68);

  lblWebSiteURL_ = new TLinkLabel(panelWhite);
  lblWebSiteURL_->setObjectName(QStringLiteral("lblWebSiteURL"));
  lblWebSiteURL_->setText(WebAddress());
  QFont linkFont = PixelFont(QStringLiteral("MS Sans Serif"), 16);
  linkFont.setUnderline(true);
  lblWebSiteURL_->setFont(linkFont);
  lblWebSiteURL_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  lblWebSiteURL_->setGeometry(4, 88, 305, 20);
  connect(lblWebSiteURL_, &TLinkLabel::Click, this, &TformAbout::lblWebSiteURLClick);

  auto* lblVersion = new QLabel(QStringLiteral("Version: " QUILLON_FILE_VERSION), panelWhite);
  lblVersion->setObjectName(QStringLiteral("lblVersion"));
  lblVersion->setFont(PixelFont(QStringLiteral("Arial"), 13));
  lblVersion->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  lblVersion->setGeometry(4, 140, 305, 16);

  auto* lblNotice =
      new QLabel(QStringLiteral("Copyright \u00A9 Corvane. All rights reserved."), panelWhite);
  lblNotice->setObjectName(QStringLiteral("lblNotice"));

  auto* lblZemra = new QLabel(QStringLiteral("zemra"), panelWhite);
  lblZemra->setObjectName(QStringLiteral("lblZemra"));
  QFont black = PixelFont(QStringLiteral("Arial Black"), 16);
  black.setWeight(QFont::Black);
  lblZemra->setFont(black);
  lblZemra->setAlignment(Qt::AlignRight | Qt::AlignTop);
  lblZemra->adjustSize();
  // Right-aligned: the text grows to the left and always stays on the panel.
  lblZemra->move(qMin(279, panelWhite->width() - 6 - lblZemra->width()), 164);
  AddShadow(lblZemra);
  // The notice keeps to the left of "zemra" on one line at the panel's foot
  // (a second line would climb into the version line); where the font makes
  // it too long for that room, it is drawn a little smaller.
  lblNotice->setWordWrap(false);
  lblNotice->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
  // Room from the notice's left edge at 4 to 8 pixels short of the word: with the word at x 279
  // that is 267 pixels.
  const int noticeWidth = lblZemra->x() - 8 - 4;
  QFont noticeFont = lblNotice->font();
  // Shrinks by half a point per step until the text fits or 5.5 points is reached, so the loop
  // always ends even if the text never fits.
  while (lblNotice->sizeHint().width() > noticeWidth && noticeFont.pointSizeF() > 5.5) {
    noticeFont.setPointSizeF(noticeFont.pointSizeF() - 0.5);
    lblNotice->setFont(noticeFont);
  }
  const int noticeHeight = lblNotice->sizeHint().height();
  // Bottom-aligned 6 pixels above the panel's foot: with the panel 191 high and a 16-pixel line,
  // the notice starts at y 169.
  lblNotice->setGeometry(4, panelWhite->height() - 6 - noticeHeight, noticeWidth, noticeHeight);

  setTabOrder(btnClose, panelWhite);
  // Close takes the focus, so Enter and Space press it at once.
  btnClose->setFocus();
}

void TformAbout::lblWebSiteURLClick() {
  ql::shell::OpenDocument(lblWebSiteURL_->text());
  // Marks the link visited once the open request has been made.
  lblWebSiteURL_->SetVisited(true);
}

void TformAbout::reject() {
  // Uses done(mrCancel) rather than the base reject(), so exec() returns mrCancel for Escape and
  // the close box too.
  done(ql::ui::mrCancel);
}

void TformAbout::keyPressEvent(QKeyEvent* event) {
  // Keys the helper reports as handled skip QDialog's own handling.
  if (!ql::ui::PressFocusedButton(this, event)) QDialog::keyPressEvent(event);
}

}  // namespace ql::ui
