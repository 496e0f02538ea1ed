// Start-tag attribute parsing. The item is scanned once from left to right: every search
// below remembers where its needle was last found, and the scan position only moves forward,
// so a tag with any number of attributes is parsed in linear time.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "frame/Blanks.h"
#include "frame/ByteFind.h"
#include "reader/TagReader.h"
#include "tree/TagAttrMerge.h"

namespace {

const size_t npos = std::string_view::npos;

// The next occurrence of a needle at or after a position that never moves back.
class CNextFinder {
  public:
    CNextFinder(std::string_view s, std::string_view needle) : m_s(s), m_needle(needle) {}
    size_t From(size_t nStart) {
        if (!m_bSearched || (m_nFound != npos && m_nFound < nStart)) {
            m_nFound = m_needle.size() == 1 ? vorn::FindByteAt(m_s, m_needle[0], nStart)
                                            : m_s.find(m_needle, nStart);
            m_bSearched = true;
        }
        return m_nFound;
    }

  private:
    std::string_view m_s;
    std::string_view m_needle;
    size_t m_nFound = npos;
    bool m_bSearched = false;
};

// Sink receives each attribute as Add(name, value), views into the scanned text.
template <typename Sink>
class CAttrScanner {
  public:
    CAttrScanner(std::string_view s, Sink& sink)
        : m_s(s),
          m_sink(sink),
          m_space(s, " "),
          m_equal(s, "="),
          m_quote(s, "\""),
          m_slashEnd(s, "/>"),
          m_questionEnd(s, "?>"),
          m_close(s, ">") {}

    // Parses the attributes from nRest on; the result of GetStrToAttrStr.
    int Run(size_t nRest) {
        m_nRest = nRest;
        SkipSpace();
        if (RestEmpty()) return 1;
        for (;;) {
            size_t nStop = std::min(m_space.From(m_nRest), m_equal.From(m_nRest));
            if (nStop == npos) return 0;
            std::string_view name = m_s.substr(m_nRest, nStop - m_nRest);
            m_nRest = nStop;
            // A name without "=" takes its value from behind the next "=".
            size_t nEqual = m_equal.From(m_nRest);
            if (nEqual != npos) m_nRest = nEqual + 1;
            SkipSpace();
            std::string_view value;
            if (!TakeValue(value)) return 0;
            m_sink.Add(name, value);
            if (RestEmpty()) return 1;
        }
    }

  private:
    bool RestEmpty() const { return m_nRest >= m_s.size(); }
    void SkipSpace() {
        while (m_nRest < m_s.size() && vorn::IsBlank(m_s[m_nRest])) ++m_nRest;
    }

    bool TakeValue(std::string_view& value) {
        if (!RestEmpty() && m_s[m_nRest] == '"') {
            size_t nQuote = m_quote.From(m_nRest + 1);
            if (nQuote == npos) return false;
            value = m_s.substr(m_nRest + 1, nQuote - m_nRest - 1);
            m_nRest = nQuote + 1;
            SkipSpace();
            return true;
        }
        size_t nEnd = m_space.From(m_nRest);
        if (nEnd == npos) nEnd = m_slashEnd.From(m_nRest);
        if (nEnd == npos) nEnd = m_questionEnd.From(m_nRest);
        if (nEnd == npos) nEnd = m_close.From(m_nRest);
        if (nEnd == npos) return false;
        value = m_s.substr(m_nRest, nEnd - m_nRest);
        m_nRest = nEnd + 1;
        // Blanks after an unquoted value are skipped as after a quoted one, so a double
        // blank does not turn the next attribute into one without a name.
        SkipSpace();
        return true;
    }

    std::string_view m_s;
    Sink& m_sink;
    CNextFinder m_space, m_equal, m_quote, m_slashEnd, m_questionEnd, m_close;
    size_t m_nRest = 0;
};

class CArraySink {
  public:
    CArraySink(CStringArray& names, CStringArray& values) : m_names(names), m_values(values) {}
    void Add(std::string_view name, std::string_view value) {
        m_names.Add(CString(name.data(), static_cast<int>(name.size())));
        m_values.Add(CString(value.data(), static_cast<int>(value.size())));
    }

  private:
    CStringArray& m_names;
    CStringArray& m_values;
};

class CSpanSink {
  public:
    explicit CSpanSink(vorn::AttrSpanList& attrs) : m_attrs(attrs) {}
    void Add(std::string_view name, std::string_view value) {
        m_attrs.push_back(vorn::AttrSpan{name, value});
    }

  private:
    vorn::AttrSpanList& m_attrs;
};

}  // namespace

int CVornTag1::GetStrToAttrStr(CString& strText, CStringArray& names, CStringArray& values) {
    return CVornTagReader::SplitAttributes(strText, names, values);
}

int CVornTagReader::SplitAttributes(CString& strTag, CStringArray& names, CStringArray& values) {
    size_t nSpace, nTerm;
    if (!FindAttrSplit(vorn::ViewOf(strTag), nSpace, nTerm)) return 0;
    // The tag keeps "<", its name and its terminator; the attributes are read from the
    // text as it was.
    const CString strOriginal = strTag;
    const std::string_view original = vorn::ViewOf(strOriginal);
    if (nTerm > nSpace) {
        strTag.SetString(original.data(), static_cast<int>(nSpace));
        strTag.Append(original.data() + nTerm, static_cast<int>(original.size() - nTerm));
    }
    CArraySink sink(names, values);
    return CAttrScanner<CArraySink>(original, sink).Run(nSpace);
}

void CVornTagReader::ScanAttributes(std::string_view item, size_t nSpace,
                                    vorn::AttrSpanList& attrs) {
    CSpanSink sink(attrs);
    CAttrScanner<CSpanSink>(item, sink).Run(nSpace);
}
