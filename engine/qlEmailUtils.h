// qlEmailUtils: the address check and address splitting.
//
// The one rule by which Quillon decides whether a text is a well-formed
// address (IsValidEmail), the split at the first "@" (SplitEmail) and the
// byte-wise character search routines they are built from. Positions are
// 1-based as in the user documentation; 0 means "not found". Pure functions.
#pragma once

#include <string>
#include <string_view>

namespace ql {

bool IsValidEmail(std::string_view text);
// The index (0-based) of the "@" of a text that passes IsValidEmail, or
// std::string_view::npos when it does not pass.
size_t ValidEmailSeparator(std::string_view text);
void SplitEmail(std::string_view text, std::string& localPart, std::string& domainPart);
bool IsValidEmailChar(unsigned char c);

// Position (1-based) of the first match searching from start (forward, or
// backward down to 1), or 0. Without caseSensitive, ASCII letters are folded.
int FindChar(char c, std::string_view text, int start, bool backward, bool caseSensitive);
int FindChar(char c, std::string_view text, bool caseSensitive);             // from position 1
int FindChar(char c, std::string_view text, int start, bool caseSensitive);  // forward from start
int CountChar(char c, std::string_view text, bool caseSensitive);
bool HasCharFrom(char c, std::string_view text, int start, bool caseSensitive);

}  // namespace ql
