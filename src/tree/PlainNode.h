// Whether a node is of the library's own class, whose operations the library may bypass and
// read or build from its fields directly. Every choice between the field access and the
// virtual calls asks this one question.
#pragma once

#include <typeinfo>

#include <vorntag/VornTag1.h>

namespace vorn {

inline bool IsPlainNode(const CVornTag1& node) {
    return typeid(node) == typeid(CVornTag1);
}

}  // namespace vorn
