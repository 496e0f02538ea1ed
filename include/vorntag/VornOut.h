// Output sinks: CVornOut receives the serializer's text; CVornOutFile writes it to a file in
// one of the three encodings; CVornOutString collects it.
#pragma once

#include <vorntag/VornExport.h>
#include <vorntag/VornString.h>
#include <vorntag/VornTagTypes.h>

class VORNTAG_API CVornOut {
public:
    CVornOut() = default;
    CVornOut(const CVornOut&) {}
    CVornOut& operator=(const CVornOut&) { return *this; }
    virtual ~CVornOut();
    virtual int SetString(const char* psz);
};
