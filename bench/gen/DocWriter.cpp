/*
 * Builds the document by appending to a string the caller owns, with the nesting level as the only
 * other state. Open indents and then goes one level down, Close comes back up before it indents,
 * and Leaf leaves the level alone, so start and end tags line up as long as the calls are paired.
 * Names are not checked against each other.
 */
#include "DocWriter.h"

namespace {
const char kLineEnd[] = "\r\n";
}  // namespace

CAttrText& CAttrText::Add(std::string_view name, std::string_view value) {
    // The leading blank separates the pair from the tag name or the pair before it. The value goes
    // in unencoded, so it must not hold a double quote, < or &.
    m_strText += ' ';
    m_strText += name;
    m_strText += "=\"";
    m_strText += value;
    m_strText += '"';
    return *this;
}

CAttrText& CAttrText::Add(std::string_view name, uint64_t value) {
    return Add(name, std::to_string(value));
}

void CDocWriter::Indent() {
    m_out.append(static_cast<size_t>(m_nLevel) * 4, ' ');
}

void CDocWriter::AppendEncoded(std::string_view value) {
    // Going byte by byte is right for UTF-8: the bytes of a multi-byte character are all 0x80 or
    // above, so none can look like one of these five.
    for (char c : value) {
        switch (c) {
            case '&':
                m_out += "&amp;";
                break;
            case '<':
                m_out += "&lt;";
                break;
            case '>':
                m_out += "&gt;";
                break;
            case '\'':
                m_out += "&apos;";
                break;
            case '"':
                m_out += "&quot;";
                break;
            default:
                m_out += c;
        }
    }
}

void CDocWriter::Declaration(std::string_view name, const CAttrText& attrs) {
    Indent();
    m_out += "<?";
    m_out += name;
    m_out += attrs.Text();
    m_out += "?>";
    m_out += kLineEnd;
}

void CDocWriter::Open(std::string_view name, const CAttrText& attrs) {
    Indent();
    m_out += '<';
    m_out += name;
    m_out += attrs.Text();
    m_out += '>';
    m_out += kLineEnd;
    ++m_nLevel;
}

void CDocWriter::Open(std::string_view name) {
    Open(name, CAttrText());
}

void CDocWriter::Close(std::string_view name) {
    --m_nLevel;
    Indent();
    m_out += "</";
    m_out += name;
    m_out += '>';
    m_out += kLineEnd;
}

void CDocWriter::Leaf(std::string_view name, const CAttrText& attrs, std::string_view value) {
    Indent();
    m_out += '<';
    m_out += name;
    m_out += attrs.Text();
    m_out += '>';
    AppendEncoded(value);
    m_out += "</";
    m_out += name;
    m_out += '>';
    m_out += kLineEnd;
}

void CDocWriter::Leaf(std::string_view name, std::string_view value) {
    static const CAttrText none;
    Leaf(name, none, value);
}
