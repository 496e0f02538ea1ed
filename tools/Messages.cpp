// One English line per code of the library, and for the refusals that have no code.
#include "Messages.h"

#include <cstring>

#include "TextConv.h"

namespace vorntool {

namespace {

// A code, or a message start for records without a code; "%s" stands for the name the
// library's message ends with.
struct SEnglish {
    // The key is compared with the whole code when bByCode is set, and otherwise only with the
    // start of the message, so a name after it does not matter.
    const char* pszKey;
    bool bByCode;
    const char* pszText;
};

// EnglishFor takes the first entry that matches, so order counts if one message start ever begins
// another. The Japanese keys are compared with messages already converted to UTF-8. Three of them
// stand in RefusalOf as well and must be changed in both places.
const SEnglish kEnglish[] = {
    {"ETAG010", true, "there is no tag in the text"},
    {"ETAG020", true, "a \"<\" has no \">\" after it"},
    {"ETAG030", true, "element \"%s\" is not closed"},
    {"ETAG040", true, "closing tag does not match the open element \"%s\""},
    {"ETAG050", true, "text before the first tag"},
    {"ETAG060", true, "text after the last tag"},
    {"ETAG070", true, "elements nested more than 1,000 deep (inside \"%s\")"},
    {"タグを生成できません。", false, "cannot create element \"%s\""},
    {"属性値に出力できない文字があります。", false,
     "attribute \"%s\" has a value that cannot be written (it holds '\"' or '>')"},
    {"タグ名に出力できない文字があります。", false,
     "element name \"%s\" cannot be written so that it reads back"},
    {"属性名に出力できない文字があります。", false,
     "attribute name \"%s\" cannot be written so that it reads back"},
    {"タグの階層が深すぎます。", false, "elements nested more than 1,000 deep (inside \"%s\")"},
};

}  // namespace

std::string NameInMessage(const CVornTag1& node) {
    // The name is what follows the last " = ", or "" when the message has none.
    const std::string s = ToUtf8(node.GetVornErrorMessage());
    const size_t n = s.rfind(" = ");
    return n == std::string::npos ? std::string() : s.substr(n + 3);
}

std::string RawNameInMessage(const CVornTag1& node) {
    // No conversion here, so the bytes stay as the library holds them. The search also works on
    // Shift-JIS bytes: a trail byte there is 0x40 or above, so it is never a space or "=".
    const std::string s = node.GetVornErrorMessage();
    const size_t n = s.rfind(" = ");
    return n == std::string::npos ? std::string() : s.substr(n + 3);
}

ERefusal RefusalOf(const CVornTag1& node) {
    // The three refusals below carry no code, so a record with one is settled before any text is
    // compared.
    if (*node.GetVornErrorCode()) return ERefusal::Other;
    const std::string s = ToUtf8(node.GetVornErrorMessage());
    const struct {
        const char* pszStart;
        ERefusal eRefusal;
    } kinds[] = {
        {"属性値に出力できない文字があります。", ERefusal::AttributeValue},
        {"タグ名に出力できない文字があります。", ERefusal::ElementName},
        {"属性名に出力できない文字があります。", ERefusal::AttributeName},
    };
    // A message shorter than the key compares unequal, so an empty message falls through to Other.
    for (const auto& k : kinds)
        if (s.compare(0, strlen(k.pszStart), k.pszStart) == 0) return k.eRefusal;
    // The messages about creating an element and about depth also end here, although kEnglish has
    // lines for them.
    return ERefusal::Other;
}

std::string EnglishFor(const CVornTag1& node) {
    const char* pszCode = node.GetVornErrorCode();
    const std::string strMessage = ToUtf8(node.GetVornErrorMessage());
    for (const SEnglish& e : kEnglish) {
        // Message starts are tried only when the code is empty; a record with an unknown code
        // therefore gets no English line, whatever its message says.
        const bool bMatch =
            e.bByCode ? strcmp(pszCode, e.pszKey) == 0
                      : !*pszCode && strMessage.compare(0, strlen(e.pszKey), e.pszKey) == 0;
        if (!bMatch) continue;
        const std::string strName = NameInMessage(node);
        // At the top level the open "element" is the document, which has no name.
        if (e.bByCode && strcmp(e.pszKey, "ETAG040") == 0 && strName.empty())
            return "closing tag where no element is open";
        std::string s = e.pszText;
        const size_t n = s.find("%s");
        // Only the first "%s" is replaced, so a table text can hold one name. With the name
        // "title", ETAG030 gives: element "title" is not closed.
        if (n != std::string::npos) s.replace(n, 2, strName);
        return s;
    }
    // RecordText reads the empty result as "no entry" and then shows the library's message without
    // brackets.
    return std::string();
}

std::string RecordText(const CVornTag1& node) {
    const std::string strMessage = ToUtf8(node.GetVornErrorMessage());
    const std::string strEnglish = EnglishFor(node);
    return strEnglish.empty() ? strMessage : strEnglish + " (" + strMessage + ")";
}

std::string LoadErrorMessage(const std::string& strPath, const CVornTag1& root) {
    std::string s = strPath;
    const long nLine = root.GetVornErrorInputLine();
    const long nColumn = root.GetVornErrorInputColumn();
    // Line and column are added only as a pair, when both are above zero: "a.xml:3:7: " against
    // plain "a.xml: ".
    if (nLine > 0 && nColumn > 0) s += ":" + std::to_string(nLine) + ":" + std::to_string(nColumn);
    s += ": ";
    const char* pszCode = root.GetVornErrorCode();
    if (*pszCode) s += std::string(pszCode) + " ";
    return s + RecordText(root);
}

}  // namespace vorntool
