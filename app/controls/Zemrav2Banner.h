// Zemrav2Banner: the maker's banner, a panel showing one picture that opens a
// web address when clicked.
//
// Contract: the banner owns exactly one picture child named
// "ZemraBannerImage" filling its client area. SetURL puts "http://" in front
// of an address that does not start with it. A click (on the banner or its
// picture) opens the address through ql::shell::OpenDocument. While the
// pointer is over an enabled banner the application's override cursor is the
// pointing hand; the cursor in force before is restored when it leaves.
#pragma once

#include <QFrame>
#include <QString>

class TZemra2Banner final : public QFrame {
  Q_OBJECT

 public:
  explicit TZemra2Banner(QWidget* parent);
  ~TZemra2Banner() override;

  void SetURL(const QString& url);
  QString URL() const;
};
