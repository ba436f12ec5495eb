// qlTextConv: the one place where the engine's byte strings and file paths
// meet the GUI's QString.
//
// Lines are bytes. A line that is valid UTF-8 is shown as UTF-8; any other
// line is shown as Latin-1 (every byte one character), so it stays readable
// and, when edited, goes back as the same kind of bytes (LineBytes). Paths
// use the file system's encoding.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace ql::ui {

bool IsUtf8(std::string_view bytes);
// A line for display: UTF-8 when valid, else Latin-1.
QString LineText(std::string_view bytes);
// The bytes of a line typed or edited by the user: UTF-8, except that a text
// replacing a line that was not UTF-8 is written back as Latin-1 when it can
// be (so an unchanged Latin-1 line keeps its bytes).
std::string LineBytes(const QString& text, std::string_view replaced = {});
std::string PathBytes(const QString& path);
QString PathText(std::string_view bytes);

}  // namespace ql::ui
