// The factory and the common base of the tag classes.
#include <vorntag/VornTagFactory.h>

#include <new>

#include <vorntag/VornTag1.h>
#include <vorntag/VornTagProperty.h>

CVornTagBaseClass::CVornTagBaseClass() noexcept = default;
CVornTagBaseClass::CVornTagBaseClass(const CVornTagBaseClass& other) : CVornBaseClass(other) {}
CVornTagBaseClass& CVornTagBaseClass::operator=(const CVornTagBaseClass& other) {
    CVornBaseClass::operator=(other);
    return *this;
}
CVornTagBaseClass::~CVornTagBaseClass() = default;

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
