// Emits markup in exactly the layout the library's writer produces: four blanks per level,
// CR LF after every line, a leaf element as one line "<name attrs>value</name>", values with
// the five entities encoded and attribute values as they are. A generated file therefore
// comes back byte for byte when the library reads it and writes it again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Attribute text of one start tag, built as ` name="value"` pairs.
class CAttrText {
  public:
    CAttrText& Add(std::string_view name, std::string_view value);
    CAttrText& Add(std::string_view name, uint64_t value);
    const std::string& Text() const { return m_strText; }
    void Clear() { m_strText.clear(); }

  private:
    std::string m_strText;
};

class CDocWriter {
  public:
    explicit CDocWriter(std::string& out) : m_out(out) {}

    void Declaration(std::string_view name, const CAttrText& attrs);
    void Open(std::string_view name, const CAttrText& attrs);
    void Open(std::string_view name);
    void Close(std::string_view name);
    // value is plain text; the five markup characters in it are written as entities.
    void Leaf(std::string_view name, const CAttrText& attrs, std::string_view value);
    void Leaf(std::string_view name, std::string_view value);

    size_t Size() const { return m_out.size(); }
    int Level() const { return m_nLevel; }

  private:
    void Indent();
    void AppendEncoded(std::string_view value);

    std::string& m_out;
    int m_nLevel = 0;
};
