// A tree root for the executables that run without GoogleTest's checks around the setup (the
// stress run) or replace process-wide functions: creation failure aborts instead of reporting.
#pragma once

#include <vorntag/VornTag.h>

#include <cstdlib>
#include <string>

namespace baretest {

class Root {
  public:
    explicit Root(int bNoCase = 0) {
        CVornBaseClass* p = nullptr;
        if (!VornTagCreateInstance(CIDTAG_TAG, &p)) abort();
        m_p = static_cast<CVornTag1*>(p);
        m_p->Initialize("", VORNTAG_TAGMODE_TAG, bNoCase);
    }
    Root(const Root&) = delete;
    Root& operator=(const Root&) = delete;
    ~Root() { m_p->Release(); }
    CVornTag1* operator->() const { return m_p; }
    CVornTag1* get() const { return m_p; }

  private:
    CVornTag1* m_p;
};

// A UTF-8 literal in the system code page, converted by the library's own string holder.
inline std::string Mb(const char* pszUtf8) {
    CVornCodeStr s(pszUtf8, VORNTAG_STRTYPE_UTF8);
    return s.GetString(VORNTAG_STRTYPE_MBCS);
}

}  // namespace baretest
