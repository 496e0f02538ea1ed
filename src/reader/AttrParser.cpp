// Start-tag attribute parsing. The item is scanned once from left to right: every search
// below remembers where its needle was last found, and the scan position only moves forward,
// so a tag with any number of attributes is parsed in linear time.
#include <algorithm>
#include <string>
#include <utility>

#include "reader/TagReader.h"

namespace {

const size_t npos = std::string::npos;

inline bool IsTrimSpace(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f';
}

// The next occurrence of a needle at or after a position that never moves back.
class CNextFinder {
  public:
    CNextFinder(const std::string& s, const char* pszNeedle) : m_s(s), m_pszNeedle(pszNeedle) {}
    size_t From(size_t nStart) {
        if (!m_bSearched || (m_nFound != npos && m_nFound < nStart)) {
            m_nFound = m_s.find(m_pszNeedle, nStart);
            m_bSearched = true;
        }
        return m_nFound;
    }

  private:
    const std::string& m_s;
    const char* m_pszNeedle;
    size_t m_nFound = npos;
    bool m_bSearched = false;
};

class CAttrScanner {
  public:
    explicit CAttrScanner(const std::string& s)
        : m_s(s),
          m_space(s, " "),
          m_equal(s, "="),
          m_quote(s, "\""),
          m_slashEnd(s, "/>"),
          m_questionEnd(s, "?>"),
          m_close(s, ">") {}

    // Parses the attributes from nRest on; the result of GetStrToAttrStr.
    int Run(size_t nRest, CStringArray& names, CStringArray& values) {
        m_nRest = nRest;
        SkipSpace();
        if (RestEmpty()) return 1;
        for (;;) {
            size_t nStop = std::min(m_space.From(m_nRest), m_equal.From(m_nRest));
            if (nStop == npos) return 0;
            std::string strName = m_s.substr(m_nRest, nStop - m_nRest);
            m_nRest = nStop;
            // A name without "=" takes its value from behind the next "=".
            size_t nEqual = m_equal.From(m_nRest);
            if (nEqual != npos) m_nRest = nEqual + 1;
            SkipSpace();
            std::string strValue;
            if (!TakeValue(strValue)) return 0;
            names.Add(CString(std::move(strName)));
            values.Add(CString(std::move(strValue)));
            if (RestEmpty()) return 1;
        }
    }

  private:
    bool RestEmpty() const { return m_nRest >= m_s.size(); }
    void SkipSpace() {
        while (m_nRest < m_s.size() && IsTrimSpace(m_s[m_nRest])) ++m_nRest;
    }

    bool TakeValue(std::string& strValue) {
        if (!RestEmpty() && m_s[m_nRest] == '"') {
            size_t nQuote = m_quote.From(m_nRest + 1);
            if (nQuote == npos) return false;
            strValue = m_s.substr(m_nRest + 1, nQuote - m_nRest - 1);
            m_nRest = nQuote + 1;
            SkipSpace();
            return true;
        }
        size_t nEnd = m_space.From(m_nRest);
        if (nEnd == npos) nEnd = m_slashEnd.From(m_nRest);
        if (nEnd == npos) nEnd = m_questionEnd.From(m_nRest);
        if (nEnd == npos) nEnd = m_close.From(m_nRest);
        if (nEnd == npos) return false;
        strValue = m_s.substr(m_nRest, nEnd - m_nRest);
        m_nRest = nEnd + 1;
        // Blanks after an unquoted value are skipped as after a quoted one, so a double
        // blank does not turn the next attribute into one without a name.
        SkipSpace();
        return true;
    }

    const std::string& m_s;
    CNextFinder m_space, m_equal, m_quote, m_slashEnd, m_questionEnd, m_close;
    size_t m_nRest = 0;
};

size_t FindTerminator(const std::string& s) {
    size_t n = s.find("/>");
    if (n == npos) n = s.find("?>");
    if (n == npos) n = s.find('>');
    return n;
}

}  // namespace

int CVornTag1::GetStrToAttrStr(CString& strText, CStringArray& names, CStringArray& values) {
    return CVornTagReader::SplitAttributes(strText, names, values);
}

int CVornTagReader::SplitAttributes(CString& strTag, CStringArray& names, CStringArray& values) {
    size_t nSpace = strTag.Str().find(' ');
    if (nSpace == npos) return 0;
    size_t nTerm = FindTerminator(strTag.Str());
    if (nTerm == npos) return 0;
    // The tag keeps "<", its name and its terminator; the attributes are read from the
    // text as it was.
    std::string strOriginal = std::move(strTag.Str());
    std::string& strKept = strTag.Str();
    strKept.clear();
    if (nTerm > nSpace) {
        strKept.append(strOriginal, 0, nSpace);
        strKept.append(strOriginal, nTerm, npos);
    } else {
        strKept = strOriginal;
    }
    return CAttrScanner(strOriginal).Run(nSpace, names, values);
}
