// Where Quillon keeps its settings in the per-user registry store: every
// window's storage, the tool bar positions and quillon-reg's default key use
// this one path under the CurrentUser root (the store file itself is
// ql::reg::TRegistryStore::DefaultPath()).
#pragma once

namespace ql::reg {

inline constexpr char kSettingsRoot[] = "Software\\Corvane\\Quillon";
inline constexpr char kSettingsRootFullPath[] = "HKEY_CURRENT_USER\\Software\\Corvane\\Quillon";

}  // namespace ql::reg
