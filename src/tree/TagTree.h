// Internal access to node internals for the library's subsystems, and error reporting.
#pragma once

#include <vorntag/VornTag1.h>

// Records an error on a node: pszUtf8Message is a UTF-8 literal, stored in the system code
// page in force; pszSuffix (already in the system code page, may be null) is appended.
#define VORN_REPORT(node, pszUtf8Message, pszCode) \
    CVornTagTree::ReportError((node), __FILE__, __LINE__, (pszUtf8Message), (pszCode), nullptr)
#define VORN_REPORT_NAME(node, pszUtf8Message, pszCode, pszSuffix) \
    CVornTagTree::ReportError((node), __FILE__, __LINE__, (pszUtf8Message), (pszCode), (pszSuffix))
// Records a message that is already in the system code page (a file exception's message); it
// is cut at 1,023 bytes on a character boundary.
#define VORN_REPORT_RAW(node, pszMbMessage) \
    CVornTagTree::ReportRawError((node), __FILE__, __LINE__, (pszMbMessage))

class CVornTagTree {
  public:
    static const char* const kSource;  // "VornTAG"

    static void ReportError(CVornTag1& node, const char* pszFile, long nLine,
                            const char* pszUtf8Message, const char* pszCode, const char* pszSuffix);
    static void ReportRawError(CVornTag1& node, const char* pszFile, long nLine,
                               const char* pszMbMessage);

    // Gives the node a new name and keeps its parent's name index right.
    static void Rename(CVornTag1& node, const CString& strName);

    // Sets the node's case flag; when its truthiness changes, the node's own index is re-keyed.
    static void SetNoCase(CVornTag1& node, int bNoCase);

    // The key under which parent indexes a child called pszName (null counts as empty).
    static CString KeyOf(const CVornTag1& parent, const char* pszName);

    static CVornTag1* Parent(const CVornTag1& node) { return node.m_pParent; }
    static unsigned int Position(const CVornTag1& node) { return node.m_nItemPos; }

    // For tests: 1 when the node's children, positions, parent links and name index agree.
    static int CheckIndex(CVornTag1& node);
};
