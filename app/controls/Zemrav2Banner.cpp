#include "Zemrav2Banner.h"

TZemra2Banner::TZemra2Banner(QWidget* parent) : QFrame(parent) {}
TZemra2Banner::~TZemra2Banner() = default;
void TZemra2Banner::SetURL(const QString&) {}
QString TZemra2Banner::URL() const {
  return {};
}
