// What the writer may write so that the reader gives it back: the element and declaration
// names, attribute names and attribute values whose tags load back as the same node.
//
// Element names are written trimmed, «<N ...>» and «</N>»; the reader cuts a tag from "<" to
// the first ">", takes "</" anywhere in it for a closing tag, "/>" for an empty element and
// "<?" for a declaration, ends the name at the first space (attributes follow) and cuts the
// name between the first "<" (or "<?") and the first "?>", "/>" or ">". So N comes back
// exactly when it holds no ">", no space, no "</" and no "<?", and starts with neither "/"
// nor "?" and ends with neither. Declarations are written «<?N ...?>»: there only ">", space
// and "</" stop N from coming back.
//
// Attribute names are written « A="V"»; the reader skips the blanks before a name and ends it
// at the first space or "=". So A comes back, compared as trimmed, exactly when its trimmed
// form holds no space, "=" or ">". Attribute values are quoted: a double quote or ">" in one
// ends it early.
//
// A zero byte ends the line that SetString receives, so no name holding one comes back either.
#pragma once

#include <cstddef>
#include <cstring>

#include "frame/Blanks.h"
#include "writer/ByteScan.h"

namespace vorn {

// True when p[0..n) holds the byte pair ab.
inline bool HoldsPair(const char* p, size_t n, char a, char b) {
    for (const char* pEnd = p + n; n >= 2;) {
        const char* q = static_cast<const char*>(memchr(p, a, n - 1));
        if (!q) return false;
        if (q[1] == b) return true;
        p = q + 1;
        n = static_cast<size_t>(pEnd - p);
    }
    return false;
}

// The exact tests, for the names that hold a byte below 0x40.
__attribute__((noinline)) inline bool IsWritableTagNameSlow(const char* p, size_t n, bool bDecl) {
    if (memchr(p, '\0', n) || memchr(p, ' ', n) || memchr(p, '>', n)) return false;
    if (HoldsPair(p, n, '<', '/')) return false;
    if (!bDecl && HoldsPair(p, n, '<', '?')) return false;
    return bDecl || (p[0] != '/' && p[0] != '?' && p[n - 1] != '/' && p[n - 1] != '?');
}

__attribute__((noinline)) inline bool IsWritableAttrNameSlow(const char* p, size_t n) {
    // Blanks around the name are dropped by the reader.
    while (n > 0 && IsBlank(*p)) {
        ++p;
        --n;
    }
    while (n > 0 && IsBlank(p[n - 1])) --n;
    return !scan::AnyIn(p, n, scan::HasAnyOf<'\0', ' ', '=', '>'>());
}

// name: an element's or declaration's name as the writer writes it (trimmed). Most names
// hold no byte below 0x40, where every byte that stops one lies.
__attribute__((always_inline)) inline bool IsWritableTagName(const char* p, size_t n, bool bDecl) {
    return !scan::AnyIn(p, n, scan::HasBelow40()) || IsWritableTagNameSlow(p, n, bDecl);
}

// name: an attribute's name as GetAttr gives it.
__attribute__((always_inline)) inline bool IsWritableAttrName(const char* p, size_t n) {
    return !scan::AnyIn(p, n, scan::HasBelow40()) || IsWritableAttrNameSlow(p, n);
}

// value: an attribute's value as GetAttr gives it. A zero byte in it ends the line, as it
// always has, and is no reason to refuse.
struct HasUnwritableInValue : scan::HasAnyOf<'"', '>'> {};

inline bool IsWritableAttrValue(const char* p, size_t n) {
    return !scan::AnyIn(p, n, HasUnwritableInValue());
}

}  // namespace vorn
