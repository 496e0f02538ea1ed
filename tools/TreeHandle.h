// The root of one tag tree, made by the library's factory and released at scope end.
#pragma once

#include <new>

#include <vorntag/VornTag.h>

namespace vorntool {

class CTreeHandle {
  public:
    CTreeHandle() {
        CVornBaseClass* p = nullptr;
        if (!VornTagCreateInstance(CIDTAG_TAG, &p) || !p) throw std::bad_alloc();
        m_pRoot = static_cast<CVornTag1*>(p);
        m_pRoot->Initialize("", VORNTAG_TAGMODE_TAG, 0);
    }
    CTreeHandle(const CTreeHandle&) = delete;
    CTreeHandle& operator=(const CTreeHandle&) = delete;
    ~CTreeHandle() { m_pRoot->Release(); }

    CVornTag1* operator->() const { return m_pRoot; }
    CVornTag1& operator*() const { return *m_pRoot; }

  private:
    CVornTag1* m_pRoot;
};

}  // namespace vorntool
