// TAddressList: offering many lines at once (Assign, AddList, AddLines, and
// the file and comma text reading through AddEntries) and sorting a list's
// own lines (SortUnique), in O(n log n) with the same result as offering the
// lines one by one to Add. The sort itself is qlListSort.cpp's.
#include <algorithm>
#include <cstring>

#include "qlAddressList.h"
#include "qlAddressListImpl.h"

namespace ql {

void TListData::AddEntries(TEntryArray& fresh) {
  Compact();
  if (!sorted) {
    const size_t n = fresh.size();
    if (entries.empty()) {
      entries.swap(fresh);
    } else {
      entries.reserve(entries.size() + n);
      for (size_t i = 0; i < n; ++i) entries.push_back(fresh[i]);
    }
    for (size_t i = 0; i < n; ++i) liveBytes += Length(entries[entries.size() - n + i]);
    return;
  }
  const size_t n = SortUniqueEntries(*this, fresh.data(), fresh.size());
  fresh.resize(n);
  if (entries.empty()) {
    entries.swap(fresh);
    for (size_t i = 0; i < entries.size(); ++i) liveBytes += Length(entries[i]);
    return;
  }
  TEntryArray merged;
  merged.reserve(entries.size() + n);
  size_t i = 0, j = 0;
  while (i < entries.size() && j < n) {
    const int c = Compare(View(entries[i]), View(fresh[j]));
    if (c < 0) {
      merged.push_back(entries[i++]);
    } else if (c > 0) {
      liveBytes += Length(fresh[j]);
      merged.push_back(fresh[j++]);
    } else {
      ++j;  // the line held survives
    }
  }
  while (i < entries.size()) merged.push_back(entries[i++]);
  for (; j < n; ++j) {
    liveBytes += Length(fresh[j]);
    merged.push_back(fresh[j]);
  }
  entries.swap(merged);
}

void TListData::SortUnique(const TLineTagger* tagger, const TSortWatch* watch) {
  // Ties are broken by arena offset, which must follow list order.
  EnsureArenaOrder();
  const size_t n = SortUniqueEntries(*this, entries.data(), entries.size(), tagger, watch);
  entries.resize(n);
  uint64_t live = 0;
  for (size_t i = 0; i < n; ++i) live += Length(entries[i]);
  liveBytes = live;
}

namespace {

// Copies lines into list's arena (reserved up front, so views of the list's
// own lines stay valid while copying) and offers them as Adds would.
template <typename Source>
void OfferLines(TListData& d, size_t count, Source&& lineAt) {
  uint64_t bytes = 0;
  for (size_t i = 0; i < count; ++i) bytes += lineAt(i).size();
  d.ReserveArena(bytes);
  TEntryArray fresh;
  fresh.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const std::string_view v = lineAt(i);
    const uint64_t offset = d.arena.size();
    d.arena.Append(v.data(), v.size());
    fresh.push_back(d.MakeEntry(offset, v.size()));
  }
  d.AddEntries(fresh);
}

}  // namespace

void TAddressList::Assign(const TAddressList& source) {
  TUpdateGuard guard(*this);
  if (&source == this) return;
  Impl& d = *d_;
  const Impl& s = *source.d_;
  s.Compact();
  d.ClearAll();
  OfferLines(d, s.entries.size(), [&s](size_t i) { return s.View(s.entries[i]); });
}

void TAddressList::AddList(const TAddressList& source) {
  TUpdateGuard guard(*this);
  Impl& d = *d_;
  const Impl& s = *source.d_;
  s.Compact();
  d.Compact();
  OfferLines(d, s.entries.size(), [&s](size_t i) { return s.View(s.entries[i]); });
}

void TAddressList::AddLines(const std::vector<std::string>& lines) {
  TUpdateGuard guard(*this);
  OfferLines(*d_, lines.size(), [&lines](size_t i) { return std::string_view(lines[i]); });
}

}  // namespace ql
