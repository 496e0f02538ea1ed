// Adding many attributes to a node at once without a linear lookup per attribute.
#pragma once

#include <vorntag/VornCollections.h>

namespace vorn {

// Up to this many attributes in all, a plain scan finds a name faster than hashing.
const int kAttrScanLimit = 16;

// Adds each pair of addNames/addValues to the parallel lists names/values with the result of
// one AddAttr call per pair in order, under the name comparison that bNoCase selects: a name
// already there keeps its place and its stored spelling and takes the new value, a new one is
// appended. Pairs whose name is empty are skipped when bSkipEmptyNames. Returns the number
// of pairs applied. Costs O(n) for n attributes in all.
int MergeAttrs(CStringArray& names, CStringArray& values, int bNoCase, const CStringArray& addNames,
               const CStringArray& addValues, bool bSkipEmptyNames);

}  // namespace vorn
