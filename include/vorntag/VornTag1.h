// CVornTag1: a node of the tag tree. Clients reach nodes only through the virtual operations,
// whose declaration order below is the library's binary interface and must not change.
//
// A client makes a root with VornTagCreateInstance(CIDTAG_TAG, ...), calls Initialize on it,
// then loads, builds, edits and saves the tree through it. For every operation: int results are
// 1 for success and 0 for failure; a lookup that matches nothing gives null, 0 or an empty
// string, never an error; positions and occurrences count from 0; strings returned or filled
// in are copies, in the system code page (VornCodePage.h). Only Read, SetTagString, Write and
// GetTagString record errors, on the node they were called on (GetVornErrorCode and the other
// readers in VornBase.h); a later success leaves the record as it was.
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
    // Direction of PreEntConv: DECODE turns entities into characters, ENCODE the reverse.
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

    // A client gets its root from VornTagCreateInstance(CIDTAG_TAG, ...) and drops it with
    // Release(); a derived class is made with new and dropped with Release() the same way.
    // A copy (or assignment) takes name, value, case flag, kind and the tree's settings, not
    // the children or attributes: TagCopy copies a subtree.
    CVornTag1() noexcept;
    CVornTag1(const CVornTag1& other);
    CVornTag1& operator=(CVornTag1& other);
    ~CVornTag1() override;

    // ---- The tree: making, loading and saving it ----
    // Sets the node's name (null keeps it), kind and case flag (nonzero: child and attribute
    // names match without regard to ASCII case). The first call on a root also gives the tree
    // its settings: trim mode 2 (both sides), string type 1, CR LF, hash size 0; later calls
    // keep the settings. Call it before anything else. It keeps children, value and attributes:
    // a fresh tree is a new root. Called on a child it renames the child (the parent's
    // Item(name, n) finds it under the new name) and sets its kind and case flag.
    virtual void Initialize(const char* pszName, VORNTAG_TAGMODE eMode, int bNoCase);
    // Loads a tag file in the tree's string type (SetStrType) and appends its top-level
    // elements after the node's children. A byte-order mark is dropped only when it is that of
    // the string type (UTF-8 for 2, UTF-16 FF FE for 3); under type 1 a UTF-8 mark fails with
    // ETAG050 even when the system code page is UTF-8. Type 3 reads little-endian only: a
    // big-endian file (FE FF) fails with ETAG050. A file that cannot be opened fails with the
    // fixed message "タグファイルがオープンできません。", naming neither path nor reason. 1, or 0
    // with the error recorded: a markup error (ETAG010..ETAG070, with its place) or a bad string
    // type removes all the node's children; an empty path, a file that cannot be opened or read, or
    // one of 2 GiB or more leaves them. Text enters the tree in the system code page.
    virtual int Read(const char* pszPath);
    // Saves the node's children (not the node) in the tree's string type and line ends, four
    // blanks per level, values trimmed by the tree's trim mode (as GetItemValue gives them) and
    // entity-encoded, no byte-order mark (UTF-16 is little-endian). An element without children
    // or value is written <a></a>. Not written: the value of an element that has children and
    // any value of a declaration; the children of a declaration are written indented after it,
    // so they read back as its following siblings. 1, or 0 with the error recorded: no children
    // ("タグが生成されていません。"), empty path, bad string type, a file that cannot be opened
    // or written, or an attribute value holding '"' or '>'. Names are written as given,
    // unchecked: an empty element or attribute name, or one holding a blank or '>', writes a
    // file that does not read back as the same tree (or does not load at all). The file is
    // replaced only when the whole content was written; on failure the old file stays and the
    // tree is unchanged.
    virtual int Write(const char* pszPath);
    // Loads markup from a string, as Read does from a file: UTF-8 text for string type 2, text
    // in the system code page for types 1 and 3. Same results and clean-up as Read; a null or
    // empty text fails with ETAG010.
    virtual int SetTagString(const char* pszText);
    // Renders the node's children into strText in the system code page, on one line with no
    // line ends and no indentation, as Write would write them. 1 (an empty string for a node
    // without children), or 0 with strText empty and the error recorded for an attribute value
    // Write would refuse.
    virtual int GetTagString(CString& strText);

  protected:
    // Copies pSrc into pDest, level by level through this node's virtual TagCopy.
    virtual void TagCopy(CVornTag1* pDest, CVornTag1* pSrc, int bWithAttributes);

  public:
    // ---- Children: copying, adding, finding, counting, deleting ----
    // Makes this node a copy of pSrc: its name and value (as stored), and copies of pSrc's
    // children appended after this node's own, with attributes at every level when
    // bWithAttributes is nonzero. Kind, case flag and settings stay this tree's. Null copies
    // nothing.
    virtual void TagCopy(CVornTag1* pSrc, int bWithAttributes);
    // Appends a child (kind 1 element, 2 declaration; a null name is empty) sharing the tree's
    // settings and this node's case flag, and returns it; null when no memory. Nothing checks
    // the name (see Write). The parent owns it: the pointer holds until the child is deleted or
    // the parent destroyed. Loading adds every element through its parent's AddItem.
    virtual CVornTag1* AddItem(const char* pszName, VORNTAG_TAGMODE eMode);
    // The child at nPosition (from 0), or null at or beyond GetItemCount().
    virtual CVornTag1* Item(unsigned int nPosition);
    // The nOccurrence-th (from 0) child named pszName, counted in position order among the
    // children of that name; names compared exactly or, with the case flag, without ASCII
    // case. Null when there is none.
    virtual CVornTag1* Item(const char* pszName, unsigned int nOccurrence);
    // Deletes the child at nPosition with its whole subtree; the children behind it move up by
    // one. 1, or 0 (nothing changes) at or beyond the count.
    virtual int DeleteItem(unsigned int nPosition);
    // Deletes the nOccurrence-th child of that name, as Item(name, occurrence) finds it; 1 or 0.
    virtual int DeleteItem(const char* pszName, unsigned int nOccurrence);
    // The number of children.
    virtual unsigned int GetItemCount();
    // The number of distinct child names (names equal under the case flag count once).
    virtual unsigned int GetItemMapCount();
    // The number of children named pszName; 0 when none.
    virtual unsigned int GetItemMapArrayCount(const char* pszName);
    // A copy of the name of the child at nPosition, case as stored; empty when there is none.
    // A node's own name is read through its parent, as its value is.
    virtual CString GetItemName(unsigned int nPosition);
    // ---- Values of the children ----
    // A copy of the value of the child Item(name, occurrence) finds, trimmed by the tree's trim
    // mode; entities were decoded when it was stored. Empty when there is no such child, and for
    // a declaration. A node's own value is read through its parent. A loaded element with
    // children gets the text directly before its end tag only when that text follows an
    // empty-element child ("<a><b/>x</a>"); after a child's end tag it is dropped.
    virtual CString GetItemValue(const char* pszName, unsigned int nOccurrence);
    // The same for the child at nPosition.
    virtual CString GetItemValue(unsigned int nPosition);
    // Sets the value of that child: trimmed by the tree's trim mode, then entities decoded
    // (this node's PreEntConv), so "a &amp; b" is stored as "a & b" and a literal "&amp;" must
    // be given as "&amp;amp;"; null or empty empties it. 1, or 0 with nothing changed when
    // there is no such child (it does not add one).
    virtual int SetItemValue(const char* pszName, unsigned int nOccurrence, const char* pszValue);
    // The same for the child at nPosition.
    virtual int SetItemValue(unsigned int nPosition, const char* pszValue);
    // Empties that child's value (its children and attributes stay); 1, or 0 when there is none.
    virtual int ClearItemValue(const char* pszName, unsigned int nOccurrence);
    // The same for the child at nPosition.
    virtual int ClearItemValue(unsigned int nPosition);
    // This node's kind: 1 element, 2 declaration.
    virtual VORNTAG_TAGMODE GetTagMode();
    // ---- Attributes of this node, in the order first added ----
    // The number of this node's attributes; -1 while it has never had one (0 once all are
    // removed).
    virtual int GetAttrCount();
    // The position (from 0) of the attribute pszName, names compared as the case flag says; -1
    // when there is none.
    virtual int GetAttrIndex(const char* pszName);
    // Copies name and value of the attribute at nIndex: 1, or 0 with both emptied when there is
    // none.
    virtual int GetAttr(int nIndex, CString& strName, CString& strValue);
    // Copies the value of the attribute pszName: 1, or 0 with strValue emptied.
    virtual int GetAttr(const char* pszName, CString& strValue);
    // Adds an attribute, or replaces the value of one of that name in place (the first
    // spelling is kept); the value is stored as given: attribute values are never trimmed or
    // entity-converted, on reading or writing. 1; 0 for a null name. A null value is empty.
    // An empty name is not refused, but its attribute loses its value and does not read back.
    virtual int AddAttr(const char* pszName, const char* pszValue);
    // AddAttr for each pair whose name is not empty: 1, or 0 with nothing changed when the
    // arrays are empty or of different sizes. Attributes not named stay.
    virtual int SetAttr(CStringArray& names, CStringArray& values);
    // Removes the attribute pszName (later ones move up): 1, or 0 when there is none.
    virtual int RemoveAttr(const char* pszName);
    // ---- Settings of the tree ----
    // How values are trimmed of blanks when read and stored (VNBP_TRIM_*; 2, both sides, after
    // Initialize). The settings below belong to the whole tree: setting them through any node
    // changes them for all. Each setter stores any value and returns 1, or 0 before Initialize.
    virtual VNBP_TRIM_MODE GetTrimMode();
    // Sets the trim mode, for values read and stored from now on.
    virtual int SetTrimMode(VNBP_TRIM_MODE eMode);
    // The encoding of the tree's file or string form, for Read, Write and SetTagString: 1 the
    // system code page (CP932 unless VornSetSystemCodePage says otherwise), 2 UTF-8, 3 UTF-16;
    // other values fail there with "文字コード種別が不正です。".
    virtual VORNTAG_STRTYPE GetStrType();
    // Sets the string type; any value is stored and checked when used.
    virtual int SetStrType(VORNTAG_STRTYPE eType);
    // The line end Write puts after each line: 1 CR LF (the default), 2 LF, 3 CR, 0 none (then
    // the depth indentation is dropped too and every line, at any depth, starts with exactly
    // four blanks).
    virtual VORNTAG_CARIGTYPE GetCarigType();
    // Sets the line-end kind; any value is stored, those outside 1..3 mean none.
    virtual int SetCarigType(VORNTAG_CARIGTYPE eType);
    // Table size reserved for the name index of a node that gets its first child after this
    // call (at most 65,536; 0 the default). Only a speed setting; always returns 1.
    virtual int SetItemHashSize(unsigned int nSize);
    // The size SetItemHashSize stored, as given.
    virtual unsigned int GetItemHashSize();

  protected:
    // ---- Hooks for derived classes ----
    // Loading, saving and SetItemValue call these (and the public operations above) through
    // the virtual table of the node they were called on, so an override changes what they do;
    // the children that loading and AddItem make are plain CVornTag1 nodes (examples/derived.cpp).

    // Makes the node share pProperty (taking a reference) as its settings; AddItem uses it.
    virtual void SetProperty(CVornTagProperty1* pProperty);
    // The tree's line-end string, or null for line-end kind 0; the serializer ends lines with it.
    virtual char* GetCarig();
    // Builds children from a whole text (Read and SetTagString end here): 1, or 0 with the
    // error recorded and all children removed.
    virtual int CreateTag(CVornCodeStr& text);
    // Cuts the text into the items of the running load (tags, and the text before each closing
    // tag) and checks its outer shape; 1, or 0 with ETAG010, ETAG020, ETAG050 or ETAG060.
    virtual int SetFileItemNames(const char* pszText);
    // Builds pParent's children from the items of the running load, recursing per element: 1,
    // or 0 with ETAG030, ETAG040 or ETAG070 recorded.
    virtual int CreateTagFromFile(CVornTag1* pParent);
    // The next item of the running load.
    virtual CString GetFileItem();
    // Writes pTag's children to out, one line per start tag, leaf or end tag, at level nDepth + 1.
    virtual void TagOut(CVornTag1* pTag, CVornOut& out, int nDepth);
    // Sets this node's kind; returns 1.
    virtual int SetTagMode(VORNTAG_TAGMODE eMode);
    // Does nothing, and the library never calls it.
    virtual void CommentCut(CString& strText);
    // Cuts a tag item, its attributes already moved out, to its bare name: "<abc>", "<abc/>"
    // and "<abc >" give "abc", "<?xml?>" gives "xml", "</abc>" gives "/abc".
    virtual void TagCut(CString& strText);
    // Moves the attributes of a start-tag item out of it into names and values (appended, in
    // text order, values as written). Its result tells nothing the loader uses.
    virtual int GetStrToAttrStr(CString& strText, CStringArray& names, CStringArray& values);
    // Converts the five entities &amp; &lt; &gt; &apos; &quot; in place: decoding reads each
    // once, left to right ("&amp;lt;" gives "&lt;"), any other "&...;" stays as it is. Loading
    // and SetItemValue decode with it, the writer encodes values with it. Returns 1.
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

    // The default constructor inline, for the nodes the library makes in bulk.
    explicit CVornTag1(const CVornTagTree* pTag) noexcept
        : CVornTagBaseClass(pTag),
          m_pItemArray(nullptr),
          m_pItemMap(nullptr),
          m_bNoCase(0),
          m_eTagMode(VORNTAG_TAGMODE_TAG),
          m_pProperty(nullptr),
          m_pAttrNames(nullptr),
          m_pAttrValues(nullptr),
          m_pParent(nullptr),
          m_nItemPos(0),
          m_bAttrBlock(false) {}

    // Non-owning link to the parent that holds this node, and this node's order there (rising
    // with the position, not renumbered by deletions); kept so that a rename re-keys the
    // parent's index and a deletion finds its entry fast.
    CVornTag1* m_pParent;
    unsigned int m_nItemPos;
    // The attribute lists share one allocation (made by loading) rather than one each.
    bool m_bAttrBlock;
};
