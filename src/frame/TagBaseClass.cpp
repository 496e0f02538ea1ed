// The common base of the tag classes.
#include <vorntag/VornTagFactory.h>

// The cast gives the null a type, so that overload resolution picks the constructor that takes a
// tree pointer.
CVornTagBaseClass::CVornTagBaseClass() noexcept
    : CVornTagBaseClass(static_cast<const CVornTagTree*>(nullptr)) {}
CVornTagBaseClass::CVornTagBaseClass(const CVornTagBaseClass& other) : CVornBaseClass(other) {}
CVornTagBaseClass& CVornTagBaseClass::operator=(const CVornTagBaseClass& other) {
    CVornBaseClass::operator=(other);
    return *this;
}
CVornTagBaseClass::~CVornTagBaseClass() = default;
