// Adding many attributes to a node at once without a linear lookup per attribute.
#pragma once

#include <cstddef>
#include <string_view>

#include <vorntag/VornCollections.h>

#include "frame/InlineList.h"

namespace vorn {

// Up to this many attributes in all, a plain scan finds a name faster than hashing.
const int kAttrScanLimit = 16;
// Attributes of a start tag held in place while it is parsed; a tag with more takes a heap
// buffer, kept for the rest of the load.
const size_t kAttrSpanRoom = 16;

// Adds each pair of addNames/addValues to the parallel lists names/values with the result of
// one AddAttr call per pair in order, under the name comparison that bNoCase selects: a name
// already there keeps its place and its stored spelling and takes the new value, a new one is
// appended. Pairs whose name is empty are skipped when bSkipEmptyNames. Returns the number
// of pairs applied. Costs O(n) for n attributes in all.
int MergeAttrs(CStringArray& names, CStringArray& values, int bNoCase, const CStringArray& addNames,
               const CStringArray& addValues, bool bSkipEmptyNames);

// One attribute as parsed from a start tag: views into the tag's text.
struct AttrSpan {
    std::string_view name;
    std::string_view value;
};
// The attributes of one start tag as a load parses them: as many as a tag commonly holds
// stand in place.
typedef CInlineList<AttrSpan, kAttrSpanRoom> AttrSpanList;

// The pairs of attrs[0..n) that have a name.
size_t CountNamed(const AttrSpan* attrs, size_t n);

class CLoadedText;
// SetAttr with the pairs of attrs[0..n) on a node whose lists are names/values, still empty and
// with room for every pair that has a name: filled as MergeAttrs does, with the strings made by
// text. Returns the number of pairs applied.
int FillFreshAttrs(CStringArray& names, CStringArray& values, int bNoCase, const AttrSpan* attrs,
                   size_t n, CLoadedText& text);

}  // namespace vorn
