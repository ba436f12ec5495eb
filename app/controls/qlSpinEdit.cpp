/*
 * Integer spin box that reads typed text leniently. ValueOfText strips the prefix and suffix,
 * reads the rest as a number in the widget's locale or else the C locale, then rounds and clamps
 * it. fixup writes that value's text back, and Page Up and Page Down jump by the page size within
 * the limits.
 */
#include "qlSpinEdit.h"

#include <QKeyEvent>
#include <QLocale>
#include <algorithm>
#include <cmath>

namespace ql::ui {

TSpinEdit::TSpinEdit(QWidget* parent) : QSpinBox(parent) {
  // Makes Qt hand an unfinished text to fixup instead of restoring the last value.
  setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
  setKeyboardTracking(true);
}

int TSpinEdit::ValueOfText(const QString& text) const {
  QString digits = text.trimmed();
  if (!prefix().isEmpty() && digits.startsWith(prefix())) digits.remove(0, prefix().size());
  if (!suffix().isEmpty() && digits.endsWith(suffix())) digits.chop(suffix().size());
  bool ok = false;
  double number = locale().toDouble(digits.trimmed(), &ok);
  if (!ok) number = QLocale::c().toDouble(digits.trimmed(), &ok);
  if (!ok || !std::isfinite(number)) return minimum();
  const double rounded = std::round(number);
  // Clamped while still a double, so "1e12" gives maximum() without overflowing the int cast.
  if (rounded <= minimum()) return minimum();
  if (rounded >= maximum()) return maximum();
  return static_cast<int>(rounded);
}

void TSpinEdit::fixup(QString& input) const {
  input = textFromValue(ValueOfText(input));
}

void TSpinEdit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) {
    const long long step = event->key() == Qt::Key_PageUp ? pageSize_ : -pageSize_;
    // Summed as long long, so a value near INT_MAX plus the page size cannot overflow.
    const long long target = std::clamp<long long>(value() + step, minimum(), maximum());
    setValue(static_cast<int>(target));
    selectAll();
    event->accept();
    return;
  }
  QSpinBox::keyPressEvent(event);
}

}  // namespace ql::ui
