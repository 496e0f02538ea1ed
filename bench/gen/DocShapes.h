// The document shapes of the benchmark. Each writes one root element (after the declaration
// that the caller writes) and grows until the text reaches the target size, except "wide",
// whose size follows from its fixed number of children.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CDocWriter;
class CRandom;

struct ShapeParams {
    size_t nTargetBytes = 0;
    unsigned nWideChildren = 200000;
    unsigned nDeepLevels = 900;  // depth of the deepest element; the root is level 1
};

typedef void (*ShapeFn)(CDocWriter& doc, CRandom& rnd, const ShapeParams& params);

struct ShapeInfo {
    const char* pszName;
    const char* pszAbout;
    size_t nDefaultBytes;
    ShapeFn fn;
};

// Null when the name is unknown.
const ShapeInfo* FindShape(const std::string& name);
const ShapeInfo* ShapeList(size_t& nCount);
