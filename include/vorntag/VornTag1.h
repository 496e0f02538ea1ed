// CVornTag1: a node of the tag tree. Clients reach nodes only through the virtual operations,
// whose declaration order below is the library's binary interface and must not change.
#pragma once

#include <cstddef>
#include <new>

#include <vorntag/VornBase.h>
#include <vorntag/VornCollections.h>
#include <vorntag/VornExport.h>
#include <vorntag/VornString.h>
#include <vorntag/VornTagFactory.h>
#include <vorntag/VornTagProperty.h>
#include <vorntag/VornTagTypes.h>

class CVornCodeStr;
class CVornOut;
class CVornItemIndex;

class VORNTAG_API CVornTag1 : public CVornTagBaseClass {
  public:
    enum VORNTAG_ENT : int {
        VORNTAG_ENT_DECODE = 1,
        VORNTAG_ENT_ENCODE = 2,
    };

    // Nodes live in the library's pool of node-sized slots (a larger derived class on the
    // global heap); every form of new and delete on the class goes through these.
    static void* operator new(std::size_t nSize);
    static void* operator new(std::size_t nSize, const std::nothrow_t&) noexcept;
    static void* operator new(std::size_t, void* pWhere) noexcept { return pWhere; }
    static void operator delete(void* p) noexcept;
    static void operator delete(void* p, const std::nothrow_t&) noexcept;
    static void operator delete(void*, void*) noexcept {}

    CVornTag1() noexcept;
    CVornTag1(const CVornTag1& other);
    CVornTag1& operator=(CVornTag1& other);
    ~CVornTag1() override;

    virtual void Initialize(const char* pszName, VORNTAG_TAGMODE eMode, int bNoCase);
    virtual int Read(const char* pszPath);
    virtual int Write(const char* pszPath);
    virtual int SetTagString(const char* pszText);
    virtual int GetTagString(CString& strText);

  protected:
    virtual void TagCopy(CVornTag1* pDest, CVornTag1* pSrc, int bWithAttributes);

  public:
    virtual void TagCopy(CVornTag1* pSrc, int bWithAttributes);
    virtual CVornTag1* AddItem(const char* pszName, VORNTAG_TAGMODE eMode);
    virtual CVornTag1* Item(unsigned int nPosition);
    virtual CVornTag1* Item(const char* pszName, unsigned int nOccurrence);
    virtual int DeleteItem(unsigned int nPosition);
    virtual int DeleteItem(const char* pszName, unsigned int nOccurrence);
    virtual unsigned int GetItemCount();
    virtual unsigned int GetItemMapCount();
    virtual unsigned int GetItemMapArrayCount(const char* pszName);
    virtual CString GetItemName(unsigned int nPosition);
    virtual CString GetItemValue(const char* pszName, unsigned int nOccurrence);
    virtual CString GetItemValue(unsigned int nPosition);
    virtual int SetItemValue(const char* pszName, unsigned int nOccurrence, const char* pszValue);
    virtual int SetItemValue(unsigned int nPosition, const char* pszValue);
    virtual int ClearItemValue(const char* pszName, unsigned int nOccurrence);
    virtual int ClearItemValue(unsigned int nPosition);
    virtual VORNTAG_TAGMODE GetTagMode();
    virtual int GetAttrCount();
    virtual int GetAttrIndex(const char* pszName);
    virtual int GetAttr(int nIndex, CString& strName, CString& strValue);
    virtual int GetAttr(const char* pszName, CString& strValue);
    virtual int AddAttr(const char* pszName, const char* pszValue);
    virtual int SetAttr(CStringArray& names, CStringArray& values);
    virtual int RemoveAttr(const char* pszName);
    virtual VNBP_TRIM_MODE GetTrimMode();
    virtual int SetTrimMode(VNBP_TRIM_MODE eMode);
    virtual VORNTAG_STRTYPE GetStrType();
    virtual int SetStrType(VORNTAG_STRTYPE eType);
    virtual VORNTAG_CARIGTYPE GetCarigType();
    virtual int SetCarigType(VORNTAG_CARIGTYPE eType);
    virtual int SetItemHashSize(unsigned int nSize);
    virtual unsigned int GetItemHashSize();

  protected:
    virtual void SetProperty(CVornTagProperty1* pProperty);
    virtual char* GetCarig();
    virtual int CreateTag(CVornCodeStr& text);
    virtual int SetFileItemNames(const char* pszText);
    virtual int CreateTagFromFile(CVornTag1* pParent);
    virtual CString GetFileItem();
    virtual void TagOut(CVornTag1* pTag, CVornOut& out, int nDepth);
    virtual int SetTagMode(VORNTAG_TAGMODE eMode);
    virtual void CommentCut(CString& strText);
    virtual void TagCut(CString& strText);
    virtual int GetStrToAttrStr(CString& strText, CStringArray& names, CStringArray& values);
    virtual int PreEntConv(CString& strText, VORNTAG_ENT eDirection);

    // The parse state of the load running on this thread (each thread has its own).
    static thread_local CStringArray* m_sFileItemNames;
    static thread_local unsigned int* m_nFileItemIndex;

    CString m_strName;
    CString m_strValue;
    // Children in document order; null until the first AddItem. It lives in m_pItemMap's
    // allocation.
    CPtrArray* m_pItemArray;
    // Name index over the children (key form of the name -> children in position order);
    // null until the first AddItem.
    CVornItemIndex* m_pItemMap;
    int m_bNoCase;
    VORNTAG_TAGMODE m_eTagMode;
    CVornTagProperty1* m_pProperty;
    CStringArray* m_pAttrNames;
    CStringArray* m_pAttrValues;

  private:
    // The library's subsystems reach node internals through these.
    friend class CVornTagTree;
    friend class CVornTagReader;
    friend class CVornTagWriter;

    // Non-owning link to the parent that holds this node, and this node's order there (rising
    // with the position, not renumbered by deletions); kept so that a rename re-keys the
    // parent's index and a deletion finds its entry fast.
    CVornTag1* m_pParent;
    unsigned int m_nItemPos;
    // The attribute lists share one allocation (made by loading) rather than one each.
    bool m_bAttrBlock;
};
