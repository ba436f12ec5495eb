// Clean List: sorts the Email List, drops duplicates (ignoring letter case,
// the first occurrence survives), malformed addresses, addresses whose domain
// part holds a domain filter entry, addresses holding a text filter entry, and
// addresses on the Remove List, in five stages.
//
// Each stage runs in its own update bracket on the Email List (one change
// notification per stage) and advances progress by one of five parts; the bar
// is shown at the start and hidden at the end on every path. A failure inside a
// stage closes that stage's bracket, hides the bar and propagates. Before
// each stage the progress is asked whether to stop (ECancelled; the stages
// done so far stay done); inside the long first stage it is asked too, every
// few thousand lines of each pass of the sort and of the lines' check, where
// the bar also moves (SetPartProgress), and a stop there leaves every line
// held, possibly in another order (CleanListRecorded puts the list back
// exactly). Only the Email List changes.
#pragma once

#include "qlAddressList.h"
#include "qlProgress.h"
#include "qlUndo.h"

namespace ql {

struct TCleanOptions {
  // Malformed means failing the ASCII address check (qlEmailUtils.h); with
  // keepInternational, failing EmailSeparator(line, true) (qlIntlAddress.h),
  // which keeps international addresses.
  bool keepInternational = false;
};

void CleanList(TAddressList& emails, const TAddressList& domainFilter,
               const TAddressList& textFilter, const TAddressList& removeList, TProgress& progress,
               const TCleanOptions& options = {});

// CleanList returning its change, for undo. When it is cancelled or fails,
// the list is put back as it was before and the exception propagates.
TListChange CleanListRecorded(TAddressList& emails, const TAddressList& domainFilter,
                              const TAddressList& textFilter, const TAddressList& removeList,
                              TProgress& progress, const TCleanOptions& options = {});

// Byte-wise, case-respecting substring test; an empty fragment occurs nowhere.
bool ContainsFragment(std::string_view text, std::string_view fragment);

}  // namespace ql
