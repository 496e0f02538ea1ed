// The factory and the common base of the tag classes.
#include <vorntag/VornTagFactory.h>

#include <new>

#include <vorntag/VornTag1.h>
#include <vorntag/VornTagProperty.h>

#include "tree/NodePool.h"

CVornTagBaseClass::CVornTagBaseClass() noexcept = default;
CVornTagBaseClass::CVornTagBaseClass(const CVornTagBaseClass& other) : CVornBaseClass(other) {}
// Assigns the CVornBaseClass part only.
CVornTagBaseClass& CVornTagBaseClass::operator=(const CVornTagBaseClass& other) {
    CVornBaseClass::operator=(other);
    return *this;
}
CVornTagBaseClass::~CVornTagBaseClass() = default;

void* CVornTag1::operator new(std::size_t nSize) {
    // A derived class inherits this operator but may be larger than a slot, so only requests of
    // exactly the slot size go to the pool. When the pool returns null, the global heap serves the
    // request instead.
    if (nSize == vorn::NodeSlotSize()) {
        if (void* p = vorn::AllocNodeSlot()) return p;
    }
    return ::operator new(nSize);
}

void* CVornTag1::operator new(std::size_t nSize, const std::nothrow_t&) noexcept {
    if (nSize == vorn::NodeSlotSize()) {
        if (void* p = vorn::AllocNodeSlot()) return p;
    }
    return ::operator new(nSize, std::nothrow);
}

// A node may come from the pool or from the global heap, and no size is passed here, so the
// address alone decides where it goes back.
void CVornTag1::operator delete(void* p) noexcept {
    if (vorn::IsNodeSlot(p)) {
        vorn::FreeNodeSlot(p);
    } else {
        ::operator delete(p);
    }
}

// The language calls this form when a constructor throws inside a nothrow new.
void CVornTag1::operator delete(void* p, const std::nothrow_t&) noexcept {
    CVornTag1::operator delete(p);
}

extern "C" int VornTagCreateInstance(CIDTAG eId, CVornBaseClass** ppObject) noexcept {
    if (!ppObject) return 0;
    CVornBaseClass* pObject;
    switch (eId) {
        case CIDTAG_TAG:
            pObject = new (std::nothrow) CVornTag1;
            break;
        case CIDTAG_PROPERTY:
            pObject = new (std::nothrow) CVornTagProperty1;
            break;
        default:
            // An unknown id leaves *ppObject as it was, whereas a failed allocation stores null
            // there; both return 0.
            return 0;
    }
    *ppObject = pObject;
    return pObject ? 1 : 0;
}
