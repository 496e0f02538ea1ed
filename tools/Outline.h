// The outline of a tree and its size, walked with an explicit stack: a deep tree costs heap,
// never call stack.
#pragma once

#include <cstdio>

#include <vorntag/VornTag.h>

namespace vorntool {

struct STreeStats {
    unsigned long long nElements = 0;      // nodes of kind 1
    unsigned long long nDeclarations = 0;  // nodes of kind 2
    unsigned long long nDepth = 0;         // top-level nodes are at depth 1
};

STreeStats MeasureTree(CVornTag1& root);

// One UTF-8 line per node, indented two spaces per level: the name (with "[n]" from the
// second of a name on, as a path writes it), "(declaration)" for kind 2, the attributes
// and "= value" when the node has a value.
void PrintOutline(CVornTag1& root, FILE* out);

}  // namespace vorntool
