// Loading a tag file: read, detect, decode, choose the code page, build the tree.
#include "Document.h"

#include <cstring>

#include "FileBytes.h"
#include "TextConv.h"
#include "ToolError.h"

namespace vorntool {

namespace {

[[noreturn]] void FailNul(const std::string& strPath, size_t nOffset) {
    throw CToolError(kExitMarkup, strPath + ": not a tag file: NUL character at byte " +
                                      std::to_string(nOffset));
}

std::u16string Utf16Units(const std::string& strBytes, size_t nBom, bool bBigEndian) {
    const size_t nUnits = (strBytes.size() - nBom) / 2;  // an odd last byte is no character
    std::u16string units(nUnits, u'\0');
    const unsigned char* p = reinterpret_cast<const unsigned char*>(strBytes.data()) + nBom;
    for (size_t i = 0; i < nUnits; ++i) {
        const unsigned a = p[2 * i], b = p[2 * i + 1];
        units[i] = static_cast<char16_t>(bBigEndian ? (a << 8) | b : (b << 8) | a);
    }
    return units;
}

}  // namespace

const char* ChooseCodePage(EEncoding eInput, EEncoding eOutput) {
    return eInput == EEncoding::Sjis || eOutput == EEncoding::Sjis ? "CP932" : "UTF-8";
}

std::string LibraryMessage(const std::string& strPath, const CVornTag1& node) {
    std::string s = strPath + ": ";
    const char* pszCode = node.GetVornErrorCode();
    if (*pszCode) s += std::string(pszCode) + " ";
    return s + ToUtf8(node.GetVornErrorMessage());
}

CDocument::CDocument(const std::string& strPath, EFrom eFrom, const EEncoding* pOutput)
    : m_strPath(strPath) {
    const std::string strBytes = ReadFileBytes(strPath);
    m_eEncoding = DetectEncoding(strBytes, eFrom);
    const std::string strText = DecodeText(strBytes);
    const char* pszCodePage = ChooseCodePage(m_eEncoding, pOutput ? *pOutput : m_eEncoding);
    if (!VornSetSystemCodePage(pszCodePage))
        throw CToolError(kExitFile,
                         std::string("the C library cannot convert ") + pszCodePage + " (iconv)");
    if (m_eEncoding != EEncoding::Sjis && strcmp(pszCodePage, "CP932") == 0)
        CheckCodePageHolds(strText);
    m_eEol = DetectEol(strText);
    Load(strText);
}

EEncoding CDocument::GetWriteEncoding() const {
    return m_eEncoding == EEncoding::Utf16Be ? EEncoding::Utf16Le : m_eEncoding;
}

// The text as Shift-JIS bytes or as UTF-8, without its byte-order mark.
std::string CDocument::DecodeText(const std::string& strBytes) const {
    const size_t nBom = BomLength(strBytes, m_eEncoding);
    if (!IsUtf16(m_eEncoding)) {
        const void* pNul = memchr(strBytes.data(), 0, strBytes.size());
        if (pNul) FailNul(m_strPath, static_cast<const char*>(pNul) - strBytes.data());
        return strBytes.substr(nBom);
    }
    const std::u16string units = Utf16Units(strBytes, nBom, m_eEncoding == EEncoding::Utf16Be);
    const size_t nNul = units.find(u'\0');
    if (nNul != std::u16string::npos) FailNul(m_strPath, nBom + 2 * nNul);
    CVornCodeStr holder(units.c_str(), VORNTAG_STRTYPE_UTF16);
    const char* p = holder.GetString(VORNTAG_STRTYPE_UTF8);
    return p ? std::string(p) : std::string();
}

void CDocument::CheckCodePageHolds(const std::string& strUtf8) const {
    SLossPoint loss;
    if (FindFirstLoss(strUtf8, loss)) return;
    throw CToolError(kExitMarkup, m_strPath + ": line " + std::to_string(loss.nLine) + ": " +
                                      NoSuchCharacter(loss));
}

void CDocument::Load(const std::string& strText) {
    m_pTree.reset(new CTreeHandle);
    CVornTag1& root = Root();
    root.SetStrType(m_eEncoding == EEncoding::Sjis ? VORNTAG_STRTYPE_MBCS : VORNTAG_STRTYPE_UTF8);
    if (!root.SetTagString(strText.c_str()))
        throw CToolError(kExitMarkup, LibraryMessage(m_strPath, root));
}

}  // namespace vorntool
