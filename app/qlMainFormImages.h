// qlMainFormImages: imagesSmall, the 16 x 16 pictures of the main window's
// actions, and the application icon. All are drawn here with QPainter.
//
// Index: 0 exit, 1 open, 2 save, 3 add, 4 edit, 5 delete, 6 address (unused by
// the actions), 7 clean list, 8 clear, 9 move to Remove List, 10 about,
// 11 help. SmallImage of an index outside 0..11 is a null icon.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace ql::ui {

inline constexpr int kSmallImageCount = 12;

// The picture at index, drawn at 16 x 16 (and 32 x 32 for high-density screens).
QIcon SmallImage(int index);
// One picture as a pixmap of size x size pixels.
QPixmap SmallImagePixmap(int index, int size = 16);
// The application's icon (an envelope with a quill), several sizes.
QIcon ApplicationIcon();
QPixmap ApplicationPixmap(int size);

}  // namespace ql::ui
