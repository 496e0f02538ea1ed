// The base library: CVornBaseClass (reference count and error record) and VornBpTrimString.
#pragma once

#include <vorntag/VornExport.h>
#include <vorntag/VornString.h>

// Which sides of a value the tree's trim mode trims: none, left, both (a new tree's), right.
enum VNBP_TRIM_MODE : int {
    VNBP_TRIM_NONE = 0,
    VNBP_TRIM_LEFT = 1,
    VNBP_TRIM_BOTH = 2,
    VNBP_TRIM_RIGHT = 3,
};

// text trimmed of ASCII white space (space, tab, CR, LF, VT, FF) as mode says; any mode
// outside the list trims nothing.
VORNTAG_API CString VornBpTrimString(const char* pszText, VNBP_TRIM_MODE eMode);

// The base of every object the factory makes: a reference count and an error record.
class CVornTagTree;

class VORNTAG_API CVornBaseClass {
  public:
    // A new object holds one reference, its creator's.
    CVornBaseClass() noexcept;
    CVornBaseClass(const CVornBaseClass& other);
    CVornBaseClass& operator=(const CVornBaseClass& other);
    virtual ~CVornBaseClass();

    // Both return the count after the call; Release returns 0 when it destroyed the object
    // (for a node: with its whole subtree). Take a reference to keep a child past its parent.
    virtual unsigned long AddRef();
    virtual unsigned long Release();

  protected:
    // The default constructor inline, for the nodes the library makes in bulk; the argument
    // is not used.
    explicit CVornBaseClass(const CVornTagTree*) noexcept : m_nRefCount(1), m_nErrorRecord(0) {}
    // Records a failure, replacing every field of the record (a null code becomes "").
    virtual void SetVornErrorInfo(const char* pszSource, const char* pszFile, long nLine,
                                  const char* pszMessage, const char* pszCode);
    // Forgets the record; the library never calls it.
    virtual void ClearVornErrorInfo();
    // Adds the place in the input to the record made by the last SetVornErrorInfo.
    void SetVornErrorInputPlace(long nLine, long nColumn);

  public:
    // Readers of the error record of the last failure on this object; each gives "" (never
    // null) or 0 where nothing was recorded. The texts stay valid until the next failure on
    // the object or its end. Source "VornTAG"; file and line of the library's source.
    const char* GetVornErrorSource() const;
    const char* GetVornErrorFile() const;
    long GetVornErrorLine() const;
    // The message, Japanese, in the system code page. For a file that cannot be opened it is
    // a fixed text ("タグファイルがオープンできません。", "出力先ファイルがオープンできません。")
    // naming neither the path nor the system's reason: print the path beside it.
    const char* GetVornErrorMessage() const;
    // "ETAG010".."ETAG070" for markup errors, "" for the others (files, string type, a value
    // Write refuses). ETAG010 no tag at all; ETAG020 a '<' at the end never closed by '>';
    // ETAG030 the text ends inside an element (also a comment "<!--"); ETAG040 the next end
    // tag is not that of the innermost open element, which the message names; ETAG050 text
    // before the first tag (also a byte-order mark or encoding other than the string type's);
    // ETAG060 text after the last tag; ETAG070 nesting over 1,000. A bare '<' in element text
    // fails with ETAG030 or ETAG040: write it as "&lt;".
    const char* GetVornErrorCode() const;
    // 1 once a failure was recorded; a success does not clear it, so test results, not this.
    int HasVornError() const;
    // Line (from 1) of the input where the last recorded load failure was found; 0 where none.
    long GetVornErrorInputLine() const;
    // Column (from 1, in characters) of that place; 0 where no place applies.
    long GetVornErrorInputColumn() const;

  private:
    // The library's tree code destroys the nodes of a whole tree in one loop.
    friend class CVornTagTree;
    // 32 bits, as the platform's reference counts: with the record's number beside it a node
    // spends 8 bytes on both.
    unsigned int m_nRefCount;
    // Number of the object's error record, made at its first failure and kept by the library
    // apart from the object; 0 while nothing failed.
    unsigned int m_nErrorRecord;
};
