/*
 * Turns each address line into its lower-cased mail domain and counts the lines per distinct
 * domain. CollectMailDomains runs MailDomainOf over every line, drops lines whose domain is empty,
 * and keeps a map from domain to its slot in the result, so a repeat only adds to that slot's
 * count.
 */
#include "qlMailDomains.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <unordered_map>

namespace ql {
namespace {

bool IsAscii(std::string_view text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

bool IsValidUtf8(std::string_view text) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const int32_t length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    // U8_NEXT advances i past one sequence and sets c negative when the bytes there are
    // ill-formed.
    U8_NEXT(s, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

}  // namespace

std::string MailDomainOf(std::string_view line) {
  const size_t at = line.rfind('@');
  if (at == std::string_view::npos) return {};
  std::string_view domain = line.substr(at + 1);
  if (!domain.empty() && domain.back() == '.') domain.remove_suffix(1);
  if (domain.empty()) return {};
  if (!IsAscii(domain) && IsValidUtf8(domain)) {
    std::string folded;
    icu::UnicodeString::fromUTF8(
        icu::StringPiece(domain.data(), static_cast<int32_t>(domain.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(folded);
    return folded;
  }
  std::string folded(domain);
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return folded;
}

std::vector<TMailDomain> CollectMailDomains(const TAddressList& list) {
  std::vector<TMailDomain> domains;
  std::unordered_map<std::string, size_t> index;
  const int count = list.Count();
  for (int i = 0; i < count; ++i) {
    std::string domain = MailDomainOf(list.Get(i));
    if (domain.empty()) continue;
    const auto [it, added] = index.try_emplace(domain, domains.size());
    if (added) domains.push_back({std::move(domain), 0});
    ++domains[it->second].addresses;
  }
  return domains;
}

}  // namespace ql
