// The factory through which every tag object is made, and the common base of the tag classes.
#pragma once

#include <vorntag/VornBase.h>
#include <vorntag/VornExport.h>
#include <vorntag/VornTagTypes.h>

// The common base of the tag classes; it adds nothing to CVornBaseClass.
class VORNTAG_API CVornTagBaseClass : public CVornBaseClass {
  public:
    CVornTagBaseClass() noexcept;
    CVornTagBaseClass(const CVornTagBaseClass& other);
    CVornTagBaseClass& operator=(const CVornTagBaseClass& other);
    ~CVornTagBaseClass() override;

  protected:
    // The default constructor inline, for the nodes the library makes in bulk.
    explicit CVornTagBaseClass(const CVornTagTree* pTag) noexcept : CVornBaseClass(pTag) {}
};

// Creates a tag node (CIDTAG_TAG) or a tree settings object (CIDTAG_PROPERTY) holding one
// reference (drop it with Release). Returns 1 with *ppObject set; 0 for an unknown id (*ppObject
// untouched), for a null ppObject, and when memory runs out (*ppObject null).
extern "C" VORNTAG_API int VornTagCreateInstance(CIDTAG eId, CVornBaseClass** ppObject) noexcept;
