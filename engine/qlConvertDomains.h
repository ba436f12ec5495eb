// Convert Domains: rewrites the domain of every line of a list into A-labels
// (to ASCII) or U-labels (to Unicode), as one change for undo.
//
// The domain is the text after a line's first "@" (SplitEmail); the text
// before it stays byte for byte, and so do lines without "@", lines whose
// domain has nothing to convert (qlIdnDomain.h: ConvertDomain) and lines
// whose domain does not convert (not a valid international domain name),
// which are counted. Each distinct domain is converted once.
//
// An unsorted list keeps its order, each rewritten line in its place; a
// sorted list takes the rewritten lines at their sorted places, dropping any
// that equals a line held (so the change may remove more than it adds).
// Progress runs in two parts (deciding, rewriting); a cancel asked for
// before the rewriting throws ECancelled with the list untouched.
#pragma once

#include "qlAddressList.h"
#include "qlIdnDomain.h"
#include "qlProgress.h"
#include "qlUndo.h"

namespace ql {

struct TConvertDomainsResult {
  TListChange change;
  int converted = 0;  // lines rewritten
  int failed = 0;     // lines kept because their domain does not convert
};

TConvertDomainsResult ConvertDomainsRecorded(TAddressList& list, TDomainForm form,
                                             TProgress& progress);

}  // namespace ql
