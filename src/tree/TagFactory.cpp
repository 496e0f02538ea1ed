// The factory of the tag objects, and where nodes take their memory: a slot of the node pool
// for a node of the library's own size, the global heap for a larger derived class.
#include <vorntag/VornTagFactory.h>

#include <new>

#include <vorntag/VornTag1.h>
#include <vorntag/VornTagProperty.h>

#include "tree/NodePool.h"
#include "tree/TagTree.h"

// When the memory gate refuses the pool, a node fails to be made as operator new fails.
void* CVornTag1::operator new(std::size_t nSize) {
    if (nSize == vorn::NodeSlotSize()) {
        bool bRefused = false;
        if (void* p = vorn::AllocNodeSlot(bRefused)) return p;
        if (bRefused) throw std::bad_alloc();
    }
    return ::operator new(nSize);
}

void* CVornTag1::operator new(std::size_t nSize, const std::nothrow_t&) noexcept {
    if (nSize == vorn::NodeSlotSize()) {
        bool bRefused = false;
        void* p = vorn::AllocNodeSlot(bRefused);
        if (p || bRefused) return p;
    }
    return ::operator new(nSize, std::nothrow);
}

void CVornTag1::operator delete(void* p) noexcept {
    if (vorn::IsNodeSlot(p)) {
        vorn::FreeNodeSlot(p);
    } else {
        ::operator delete(p);
    }
}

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
            return 0;
    }
    *ppObject = pObject;
    return pObject ? 1 : 0;
}
