// Shared helpers for the unit tests: a tree root owned by a test, released at scope end.
#pragma once

#include <vorntag/VornTag.h>

#include <gtest/gtest.h>

class TreeRoot {
  public:
    explicit TreeRoot(const char* pszName = "root", int bNoCase = 0) {
        CVornBaseClass* p = nullptr;
        EXPECT_EQ(1, VornTagCreateInstance(CIDTAG_TAG, &p));
        m_p = static_cast<CVornTag1*>(p);
        m_p->Initialize(pszName, VORNTAG_TAGMODE_TAG, bNoCase);
    }
    TreeRoot(const TreeRoot&) = delete;
    TreeRoot& operator=(const TreeRoot&) = delete;
    ~TreeRoot() {
        if (m_p) m_p->Release();
    }
    CVornTag1* operator->() const { return m_p; }
    CVornTag1* get() const { return m_p; }

  private:
    CVornTag1* m_p = nullptr;
};
