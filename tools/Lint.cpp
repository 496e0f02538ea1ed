// The lint findings: attributes as the reader splits them, text it drops, what stands at the
// top level, references it keeps as text, a declared encoding the bytes do not have.
#include "Lint.h"

#include <set>

#include "TextConv.h"

namespace vorntool {

namespace {

// Collects everything lint has to say about a loaded document into one list ordered by position.
// LintFindings starts with the decoding and text losses the document itself reports, then walks
// its items once: tags and declarations go through LintAttributes, kept text goes straight to the
// search for numeric references. The helpers append to the same vector and give offsets into the
// whole document text, which is what lets the final sort merge the passes.
bool IsHexDigit(char ch) {
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}

// "&#123;" and "&#x1F;" in a piece of text starting at nBase in the document.
void FindNumericReferences(const std::string& s, size_t nBase, std::vector<SFinding>& out) {
    // The search resumes just behind the "&#", not behind the reference, so in "&#&#65;" the
    // second start is still found.
    for (size_t i = s.find("&#"); i != std::string::npos; i = s.find("&#", i + 2)) {
        size_t j = i + 2;
        const bool bHex = j < s.size() && (s[j] == 'x' || s[j] == 'X');
        if (bHex) ++j;
        const size_t nDigits = j;
        while (j < s.size() && (bHex ? IsHexDigit(s[j]) : (s[j] >= '0' && s[j] <= '9'))) ++j;
        // Needs at least one digit and the semicolon: "&#;" and "&#12 " are passed over. For
        // "&#x1F;" the digits start at 3, j stops at 5 and six characters are quoted.
        if (j == nDigits || j >= s.size() || s[j] != ';') continue;
        out.push_back(SFinding{nBase + i, "numeric character reference \"" +
                                              s.substr(i, j + 1 - i) +
                                              "\" is kept as text, not decoded"});
    }
}

// Messages are UTF-8, while names and values are cut from the document's text, which may be
// Shift-JIS.
std::string Shown(const CDocument& doc, const std::string& s) {
    return doc.IsSjisText() ? ToUtf8(s.c_str()) : s;
}

void LintAttributes(const CDocument& doc, const SItem& item, std::vector<SFinding>& out) {
    std::set<std::string> seen;
    for (const SAttrScan& a : ScanAttributes(doc.GetText(), item)) {
        const std::string strName = "attribute \"" + Shown(doc, a.strName) + "\"";
        // The value offset lies one past the opening quote, so minus 1 points at the quote itself.
        // There is no value to examine, and the name does not enter the seen set.
        if (a.bUnclosed) {
            out.push_back(SFinding{a.nValueOffset - 1,
                                   strName + " has no closing quote: the reader drops it"});
            continue;
        }
        if (a.bNoEquals)
            out.push_back(SFinding{a.nNameOffset,
                                   strName + " has no \"=\": it takes the value of the next one"});
        // The reader knows only double quotes, so a='x y' is cut at the blank and the value is 'x
        // with its quote. The test for an empty value guards the access to its first character.
        if (!a.bQuoted && !a.strValue.empty() && a.strValue[0] == '\'')
            out.push_back(SFinding{a.nValueOffset, strName + " is in single quotes: they are part "
                                                             "of the value"});
        else if (!a.bQuoted)
            out.push_back(SFinding{a.nValueOffset, strName + " has an unquoted value"});
        // insert() reports false when the name is already there, so the second and each later use
        // is reported, at its own place. Names are compared byte for byte, case included.
        if (!seen.insert(a.strName).second)
            out.push_back(
                SFinding{a.nNameOffset, strName + " is given again: the last value wins"});
        FindNumericReferences(a.strValue, a.nValueOffset, out);
        if (item.eKind == EItemKind::Decl && a.strName == "encoding") {
            bool bKnown = false;
            // An unknown name also returns true, so this branch means a known name that
            // contradicts the bytes; the unknown one is caught by bKnown below.
            if (!EncodingNameMatches(a.strValue, doc.GetEncoding(), &bKnown))
                out.push_back(
                    SFinding{a.nValueOffset, "encoding \"" + Shown(doc, a.strValue) +
                                                 "\" in the declaration, but the bytes are " +
                                                 EncodingName(doc.GetEncoding())});
            else if (!bKnown)
                out.push_back(SFinding{a.nValueOffset, "encoding \"" + Shown(doc, a.strValue) +
                                                           "\" in the declaration is not one "
                                                           "the tool knows"});
        }
    }
}

}  // namespace

std::vector<SFinding> LintFindings(const CDocument& doc) {
    // Shift-JIS counts as decoded here too: its invalid bytes mean nothing in any output.
    std::vector<SFinding> out = doc.DecodeLosses(
        doc.GetEncoding() == EEncoding::Sjis ? EEncoding::Utf8 : doc.GetEncoding());
    const std::vector<SFinding> text = doc.TextLosses();
    out.insert(out.end(), text.begin(), text.end());
    // The first element at depth 1 is expected and passes silently; each later one is reported.
    // Declarations have their own case and do not count.
    bool bTopElement = false;
    for (const SItem& item : doc.Items()) {
        switch (item.eKind) {
            case EItemKind::Start:
            case EItemKind::Empty:
                if (item.nDepth == 1) {
                    if (bTopElement)
                        out.push_back(SFinding{
                            item.nOffset, "another element at the top level: \"" +
                                              Shown(doc, ItemName(doc.GetText(), item)) + "\""});
                    bTopElement = true;
                }
                LintAttributes(doc, item, out);
                break;
            case EItemKind::Decl:
                LintAttributes(doc, item, out);
                break;
            case EItemKind::Text:
                // The piece is cut out of the text, so its offset goes along as the base; without
                // it the findings would count from the start of the piece.
                FindNumericReferences(doc.GetText().substr(item.nOffset, item.nLength),
                                      item.nOffset, out);
                break;
            case EItemKind::Close:
            case EItemKind::Dropped:
                break;
        }
    }
    // Needed because the losses were added before the walk and would otherwise stand ahead of
    // earlier places.
    SortFindings(out);
    return out;
}

}  // namespace vorntool
