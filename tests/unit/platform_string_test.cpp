// CString's shared storage: random runs of operations against a std::string model (with older
// copies that must never change), the shared empty buffer, and copies changed in threads.
#include <vorntag/VornTag.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "TestTree.h"
#include "frame/CodePage.h"
#include "frame/StringAccess.h"

namespace {

// A small deterministic generator, the same on every platform.
class Rng {
  public:
    // The generator is linear modulo 2^64: unsigned overflow wraps by definition, so a seed gives
    // the same run everywhere.
    explicit Rng(unsigned long long nSeed) : m_n(nSeed * 2654435761ull + 1) {}
    unsigned Next() {
        // The upper 31 bits are returned, because the low bits of such a generator repeat after
        // short periods.
        m_n = m_n * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<unsigned>(m_n >> 33);
    }
    // A bound of zero or less gives 0 and draws no number. Callers rely on this for empty ranges,
    // such as a RandomText with a negative maximum.
    int Below(int n) { return n <= 0 ? 0 : static_cast<int>(Next() % static_cast<unsigned>(n)); }
    // Both ends are included. When b is below a the result is a.
    int Between(int a, int b) { return a + Below(b - a + 1); }
    bool OneIn(int n) { return Below(n) == 0; }

  private:
    unsigned long long m_n;
};

// CP932 double-byte characters whose trail bytes are ASCII ('\\', 'a', 'A', 'z') or lead bytes.
const char* const kDoubleBytes[] = {"\x83\x5c", "\x95\x5c", "\x82\x61", "\x83\x61",
                                    "\x83\x41", "\x88\x9f", "\xe0\x7a", "\x82\x80"};

// Builds up to nMax bytes, but a double-byte character added last can take the text one byte
// further: with n = 1 the result may hold two bytes. A negative nMax gives an empty text. Without
// bZeros the text has no zero byte and can go through a const char* whole.
std::string RandomText(Rng& rng, int nMax, bool bZeros) {
    std::string s;
    const int n = rng.Below(nMax + 1);
    while (static_cast<int>(s.size()) < n) {
        // Of 20 draws, 6 give letters, 3 blanks, 4 double-byte characters and 1 the katakana. Draw
        // 14 is the zero byte, or punctuation when zeros are not wanted, and the last 5 are
        // punctuation.
        const int k = rng.Below(20);
        if (k < 6) {
            s += static_cast<char>((rng.OneIn(2) ? 'a' : 'A') + rng.Below(26));
        } else if (k < 9) {
            s += " \t\r\n\v\f"[rng.Below(6)];
        } else if (k < 13) {
            s += kDoubleBytes[rng.Below(8)];
        } else if (k < 14) {
            s += '\xb1';  // a single-byte katakana
        } else if (k < 15 && bZeros) {
            s += '\0';
        } else {
            s += "xyz0123-=&<>"[rng.Below(12)];
        }
    }
    return s;
}

// The model of the documented semantics, on std::string.
bool IsModelLead(unsigned char ch) {
    return (ch >= 0x81 && ch <= 0x9f) || (ch >= 0xe0 && ch <= 0xfc);
}

bool IsModelBlank(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f';
}

// Folds ASCII letters and steps over double-byte characters, so that a trail byte such as the 'a'
// in 82 61 is not taken for a letter.
std::string ModelFold(std::string s, bool bUpper) {
    for (size_t i = 0; i < s.size();) {
        const unsigned char ch = static_cast<unsigned char>(s[i]);
        if (IsModelLead(ch)) {
            // A lead byte takes the next byte with it unless the text ends there or a zero
            // follows. For 82 00 61 the step is 1, the zero passes unchanged and 61 is folded as a
            // letter.
            i += (i + 1 < s.size() && s[i + 1] != '\0') ? 2 : 1;
            continue;
        }
        if (bUpper && ch >= 'a' && ch <= 'z') s[i] = static_cast<char>(ch - 32);
        if (!bUpper && ch >= 'A' && ch <= 'Z') s[i] = static_cast<char>(ch + 32);
        ++i;
    }
    return s;
}

// Brings a position into 0..nSize: for a size of 5, -3 becomes 0 and 8 becomes 5. The end itself
// is allowed, so substr, insert and erase never throw for a clamped position.
size_t Clamp(int n, size_t nSize) {
    return n < 0 ? 0 : (static_cast<size_t>(n) > nSize ? nSize : static_cast<size_t>(n));
}

// The text up to the first zero byte, as the const char* operations see a string.
std::string CText(const std::string& s) {
    return std::string(s.c_str());
}

// A negative nFirst moves to 0 without shortening the count: from "abcdef", first -2 and count 3
// give "abc".
std::string ModelMid(const std::string& s, int nFirst, int nCount) {
    if (nCount <= 0) return std::string();
    return s.substr(Clamp(nFirst, s.size()), static_cast<size_t>(nCount));
}

std::string ModelRight(const std::string& s, int nCount) {
    if (nCount <= 0) return std::string();
    if (static_cast<size_t>(nCount) >= s.size()) return s;
    return s.substr(s.size() - static_cast<size_t>(nCount));
}

// Replaces from left to right without overlap and does not search the inserted text again. "aaa"
// with "aa" to "b" finds a match at 0, goes on from 2, finds no more and gives "ba" with a count
// of 1. The search goes by bytes, so a match may be a trail byte.
int ModelReplace(std::string& s, const std::string& strOld, const std::string& strNew) {
    if (strOld.empty()) return 0;
    std::string out;
    int nCount = 0;
    size_t from = 0;
    for (size_t pos = s.find(strOld); pos != std::string::npos; pos = s.find(strOld, from)) {
        out += s.substr(from, pos - from) + strNew;
        from = pos + strOld.size();
        ++nCount;
    }
    // Without a match s keeps its text. Otherwise the rest after the last match is added here.
    if (nCount) s = out + s.substr(from);
    return nCount;
}

// The result must fit the buffer, as k is used as its length. RunModel's texts start a step with
// at most 600 bytes, which leaves ample room. A zero byte in a or b ends that argument, as it does
// for CString's own formatting.
std::string ModelFormat(const char* pszFormat, const std::string& a, int n, const std::string& b) {
    char buf[2048];
    const int k = snprintf(buf, sizeof buf, pszFormat, a.c_str(), n, b.c_str());
    return std::string(buf, static_cast<size_t>(k));
}

// Takes the length from GetLength, so zero bytes inside the text are compared too.
std::string Bytes(const CString& s) {
    return std::string(s.GetString(), static_cast<size_t>(s.GetLength()));
}

// A negative count marks the buffer that empty strings share. Strings with text count their
// holders from 1 up.
bool IsSharedEmpty(const CString& s) {
    return vorn::CStringAccess::Data(s)->nRefs.load() < 0;
}

// Checks one string against its model: length, bytes, terminator, the empty rule.
::testing::AssertionResult Matches(const CString& s, const std::string& m) {
    // The length is compared apart from the bytes, and the text is read both through GetString and
    // through Str, so a disagreement between these shows up.
    if (s.GetLength() != static_cast<int>(m.size()) || Bytes(s) != m || s.Str() != m)
        return ::testing::AssertionFailure()
               << "length " << s.GetLength() << " text \"" << Bytes(s) << "\", model length "
               << m.size() << " \"" << m << "\"";
    if (s.GetString()[m.size()] != '\0') return ::testing::AssertionFailure() << "no terminator";
    if (s.IsEmpty() != m.empty()) return ::testing::AssertionFailure() << "IsEmpty";
    const vorn::CStringData* pData = vorn::CStringAccess::Data(s);
    // A room of 0 is accepted, as for loaded text, which has none of its own. Any other room must
    // cover the text.
    if (pData->AllocLength() != 0 && pData->AllocLength() < pData->nDataLength)
        return ::testing::AssertionFailure() << "room " << pData->AllocLength() << " below length";
    // An empty string must have gone back to the shared buffer, whichever operation emptied it.
    if (m.empty() && !IsSharedEmpty(s))
        return ::testing::AssertionFailure() << "an empty string holds a buffer of its own";
    return ::testing::AssertionSuccess();
}

// A string with the text it must hold. The two are changed together in Step and compared by
// Matches.
struct Kept {
    CString str;
    std::string model;
};

// Loaded text (in a load's blocks, shared with the tree) as sources for the run.
std::vector<Kept> LoadedSources() {
    // The tree is local and goes at the return, so the strings handed back must keep their loaded
    // text alive by themselves.
    TreeRoot tree;
    const std::string strDoc =
        "<a k=\"Attr \x83\x5cz\">Loaded value \x82\x61 aBc</a><b>  keep  </b>"
        "<c>\x95\x5c\x83\x61q</c><d>xyzzy</d>";
    EXPECT_EQ(1, tree->SetTagString(strDoc.c_str()));
    std::vector<Kept> sources;
    for (unsigned int i = 0; i < tree->GetItemCount(); ++i) {
        CString strValue = tree->GetItemValue(i);
        // The value goes in before the name, so sources[0] and [1] belong to the first item and
        // sources[2] is the value of the second, which the check at the end expects trimmed to
        // "keep".
        sources.push_back({strValue, strValue.Str()});
        CString strName = tree->GetItemName(i);
        sources.push_back({strName, strName.Str()});
    }
    CString strName, strValue;
    EXPECT_EQ(1, tree->Item(0u)->GetAttr(0, strName, strValue));
    // The model is written out here instead of being read from the string, so it also checks what
    // was loaded.
    sources.push_back({strValue, "Attr \x83\x5cz"});
    EXPECT_EQ("keep", sources[2].model);
    return sources;
}

// One random operation on s, mirrored on its model m. other is another string of the run.
void Step(Rng& rng, CString& s, std::string& m, const Kept& other) {
    // Both are taken before the operation. nPos runs up to three places beyond either end, so the
    // operations also meet positions out of range.
    const int nLen = static_cast<int>(m.size());
    const int nPos = rng.Between(-3, nLen + 3);
    // Draws 28 and 29 have no case of their own and go to the default with the insertion at the
    // end.
    switch (rng.Below(30)) {
        case 0: {
            s = other.str;
            m = other.model;
            break;
        }
        case 1: {
            // No zero bytes, since the assignment from a const char* would stop at the first one
            // while the model took them all.
            const std::string t = RandomText(rng, 12, false);
            s = t.c_str();
            m = t;
            break;
        }
        case 2: {
            const char ch = static_cast<char>('a' + rng.Below(26));
            s = ch;
            m.assign(1, ch);
            break;
        }
        case 3: {
            const std::string t = RandomText(rng, 12, true);
            s = t;
            m = t;
            break;
        }
        case 4: {
            s += other.str;
            m += other.model;
            break;
        }
        case 5: {
            const std::string t = RandomText(rng, 8, false);
            s += t.c_str();
            m += t;
            break;
        }
        case 6: {
            // The added 'q' makes sure that there is a first byte when the random text is empty.
            // The byte may also be a zero or a lead byte without its trail byte.
            const char ch = RandomText(rng, 1, true).append(1, 'q')[0];
            s += ch;
            m += ch;
            break;
        }
        case 7: {
            const std::string t = RandomText(rng, 10, true);
            // A count of -1 or 0 must append nothing. Zero bytes within the count are copied like
            // any others.
            const int n = rng.Between(-1, static_cast<int>(t.size()));
            s.Append(t.data(), n);
            if (n > 0) m.append(t, 0, static_cast<size_t>(n));
            break;
        }
        case 8: {
            const std::string t = RandomText(rng, 6, false);
            switch (rng.Below(5)) {
                case 0:
                    s = s + other.str;
                    m = m + other.model;
                    break;
                case 1:
                    s = other.str + s;
                    m = other.model + m;
                    break;
                case 2:
                    s = s + t.c_str();
                    m = m + t;
                    break;
                case 3:
                    s = t.c_str() + s;
                    m = t + m;
                    break;
                default:
                    s = s + 'Q';
                    m += 'Q';
                    break;
            }
            break;
        }
        case 9: {
            const std::string t = RandomText(rng, 5, false);
            // Insert returns the new length, and the expected one is worked out before the model
            // changes. A position out of range means the nearer end.
            EXPECT_EQ(static_cast<int>(m.size() + t.size()), s.Insert(nPos, t.c_str()));
            m.insert(Clamp(nPos, m.size()), t);
            break;
        }
        case 10: {
            const int n = rng.Between(-2, nLen + 2);
            // The model goes first because Delete returns the length that is left. A negative
            // position counts as 0 with the count unchanged, so position -2 and count 3 remove the
            // first three bytes.
            if (n > 0) m.erase(Clamp(nPos, m.size()), static_cast<size_t>(n));
            EXPECT_EQ(static_cast<int>(m.size()), s.Delete(nPos, n));
            break;
        }
        case 11: {
            // Half the time the pattern comes from the text itself, so that there is something to
            // replace. It is cut at a zero byte, as Replace takes a C string, and may be empty,
            // for which the model replaces nothing.
            std::string strOld = rng.OneIn(2) && nLen > 0
                                     ? CText(m.substr(Clamp(nPos, m.size()), rng.Between(1, 3)))
                                     : RandomText(rng, 2, false);
            const std::string strNew = RandomText(rng, 4, false);
            const int nExpected = ModelReplace(m, strOld, strNew);
            EXPECT_EQ(nExpected, s.Replace(strOld.c_str(), strNew.c_str()));
            break;
        }
        case 12: {
            // The test of nLen comes first, as m.size() - 1 would wrap for an empty text.
            const char chOld = nLen > 0 && rng.OneIn(2) ? m[Clamp(nPos, m.size() - 1)] : 'a';
            const char chNew = rng.OneIn(4) ? '\\' : static_cast<char>('A' + rng.Below(26));
            int nExpected = 0;
            for (char& c : m) {
                // Bytes are replaced without regard to double-byte characters, and a byte counts
                // even when the new one is the same.
                if (c == chOld) {
                    c = chNew;
                    ++nExpected;
                }
            }
            EXPECT_EQ(nExpected, s.Replace(chOld, chNew));
            break;
        }
        case 13: {
            const int k = rng.Below(5);
            // A character from either end of the text gives the trims of a given character
            // something to remove.
            const char ch = nLen > 0 ? m[rng.OneIn(2) ? 0 : m.size() - 1] : 'x';
            // The range [a, b) is what remains. The scan from the right stops at a, so for " \t "
            // a reaches 3 first, b stays at 3 and the text becomes empty.
            size_t a = 0, b = m.size();
            if (k == 0 || k == 2)
                while (a < b && IsModelBlank(m[a])) ++a;
            if (k == 1 || k == 2)
                while (b > a && IsModelBlank(m[b - 1])) --b;
            if (k == 3)
                while (a < b && m[a] == ch) ++a;
            if (k == 4)
                while (b > a && m[b - 1] == ch) --b;
            if (k == 0) s.TrimLeft();
            if (k == 1) s.TrimRight();
            if (k == 2) s.Trim();
            if (k == 3) s.TrimLeft(ch);
            if (k == 4) s.TrimRight(ch);
            m = m.substr(a, b - a);
            break;
        }
        case 14: {
            const bool bUpper = rng.OneIn(2);
            if (bUpper) {
                s.MakeUpper();
            } else {
                s.MakeLower();
            }
            m = ModelFold(m, bUpper);
            break;
        }
        case 15: {
            const char ch = rng.OneIn(3) ? '\0' : static_cast<char>('0' + rng.Below(10));
            // A position outside the text must change nothing. A zero written inside it leaves the
            // length as it is.
            s.SetAt(nPos, ch);
            if (nPos >= 0 && nPos < nLen) m[static_cast<size_t>(nPos)] = ch;
            break;
        }
        case 16: {
            const int n = rng.Between(-2, nLen + 2);
            const bool bSelf = rng.OneIn(2);
            const CString& src = bSelf ? s : other.str;
            // Copied by value because m is assigned below. src may be s itself, so s is then
            // replaced by a part of its own text.
            const std::string srcModel = bSelf ? m : other.model;
            const int nFirst = rng.Between(-2, static_cast<int>(srcModel.size()) + 2);
            switch (rng.Below(4)) {
                case 0:
                    s = src.Mid(nFirst);
                    m = srcModel.substr(Clamp(nFirst, srcModel.size()));
                    break;
                case 1:
                    s = src.Mid(nFirst, n);
                    m = ModelMid(srcModel, nFirst, n);
                    break;
                case 2:
                    s = src.Left(n);
                    // Left is Mid from 0, so counts that are negative or too large follow the same
                    // rules.
                    m = ModelMid(srcModel, 0, n);
                    break;
                default:
                    s = src.Right(n);
                    m = ModelRight(srcModel, n);
                    break;
            }
            break;
        }
        case 17: {
            const std::string t = RandomText(rng, 12, true);
            const int n = rng.Between(-1, static_cast<int>(t.size()));
            if (rng.OneIn(8)) {
                // A null pointer gives an empty string whatever the count says.
                s.SetString(nullptr, n);
                m.clear();
            } else {
                s.SetString(t.data(), n);
                m = n > 0 ? t.substr(0, static_cast<size_t>(n)) : std::string();
            }
            break;
        }
        case 18: {
            // GetBuffer, a write into it, ReleaseBuffer with -1 or an explicit length.
            const int nRoom = rng.Between(0, nLen + 20);
            char* p = s.GetBuffer(nRoom);
            const int nAt = rng.Between(0, nLen);
            // The writes stay within the larger of the room asked for and the present length. With
            // nLen 5, nRoom 12 and nAt 3, up to 9 bytes are written, the last at place 11.
            const int nWrite = rng.Between(0, (nRoom > nLen ? nRoom : nLen) - nAt);
            std::string buf = m;
            // The part in use ends after the writes or at the old end, whichever is later. nAt is
            // at most nLen, so there is no gap of undefined bytes between them.
            buf.resize(static_cast<size_t>(nAt + nWrite > nLen ? nAt + nWrite : nLen));
            for (int i = 0; i < nWrite; ++i) {
                p[nAt + i] = static_cast<char>('k' + i % 10);
                buf[static_cast<size_t>(nAt + i)] = p[nAt + i];
            }
            if (rng.OneIn(2)) {
                if (!buf.empty()) p[buf.size()] = '\0';  // never into the shared empty buffer
                // Without a length the string ends at the first zero byte, even one that was in
                // the text before, hence CText for the model.
                s.ReleaseBuffer();
                m = CText(buf);
            } else {
                const int nNew = rng.Between(0, static_cast<int>(buf.size()));
                // An explicit length keeps zero bytes that lie before it.
                s.ReleaseBuffer(nNew);
                m = buf.substr(0, static_cast<size_t>(nNew));
            }
            break;
        }
        case 19: {
            const int n = rng.Between(-1, nLen + 10);
            char* p = s.GetBufferSetLength(n);
            m.resize(static_cast<size_t>(n < 0 ? 0 : n));
            // The bytes added beyond the old length have no defined content, so both sides are
            // filled before they are compared. A negative n counts as 0.
            for (int i = nLen; i < n; ++i) m[static_cast<size_t>(i)] = p[i] = '#';
            EXPECT_EQ('\0', p[m.size()]);
            break;
        }
        case 20: {
            // Room first, then the appends it was made for; also less room than the text has.
            const int n = rng.Between(1, nLen + 40);
            s.Preallocate(n);
            EXPECT_EQ(m, Bytes(s)) << "Preallocate changed the text";
            // Room is expected only when more was asked for than the text has. A smaller request
            // must just keep the text.
            if (n > nLen) {
                EXPECT_GE(vorn::CStringAccess::Data(s)->AllocLength(), n);
            }
            // When n is below nLen the maximum is negative and RandomText gives nothing. The "p"
            // makes sure that something is appended in that case too.
            const std::string t = RandomText(rng, n - nLen, false) + "p";
            s += t.c_str();
            m += t;
            break;
        }
        case 21: {
            s.Empty();
            m.clear();
            break;
        }
        case 22: {
            // The arguments point into the string being formatted.
            const int n = rng.Between(0, 400);
            if (rng.OneIn(2)) {
                // The old text must stay readable until the new one is complete, or the first
                // argument would be overwritten while it is read. The precision cuts the last
                // argument to three bytes.
                s.Format("%s|%d|%.3s", s.GetString(), n, other.str.GetString());
                m = ModelFormat("%s|%d|%.3s", m, n, other.model);
            } else {
                // The width with an empty argument adds up to 299 blanks, which makes the text
                // outgrow its room often.
                s.AppendFormat("[%s]%*s", s.GetString(), n % 300, "");
                char buf[2048];
                snprintf(buf, sizeof buf, "[%s]%*s", m.c_str(), n % 300, "");
                m += buf;
            }
            break;
        }
        case 23: {
            switch (rng.Below(4)) {
                case 0:
                    // Appending a string to itself may need a new buffer while the old one is
                    // still the source. The next case does the same through a pointer into the
                    // buffer.
                    s += s;
                    m += m;
                    break;
                case 1: {
                    const int n = rng.Between(0, nLen);
                    s.Append(s.GetString(), n);
                    m += m.substr(0, static_cast<size_t>(n));
                    break;
                }
                case 2:
                    s = s.Mid(1);
                    m = m.substr(nLen > 0 ? 1 : 0);
                    break;
                default: {
                    CString& self = s;
                    // Assignment to itself must not let go of the only buffer before taking it
                    // again. The model stays as it is.
                    s = self;
                    break;
                }
            }
            break;
        }
        case 24: {
            const int n = rng.Between(-1, 6);
            const char ch = static_cast<char>('a' + rng.Below(26));
            s = CString(ch, n);
            m.assign(static_cast<size_t>(n < 0 ? 0 : n), ch);
            break;
        }
        case 25: {
            const std::string t = RandomText(rng, 10, true);
            const int n = rng.Between(-1, static_cast<int>(t.size()));
            s = CString(t.data(), n);
            m = n > 0 ? t.substr(0, static_cast<size_t>(n)) : std::string();
            break;
        }
        case 26: {
            CString moved(std::move(s));
            // A string moved from must be empty at once and still usable, as it is assigned to
            // below. The model does not change, since the text comes back by move or by copy.
            EXPECT_TRUE(Matches(s, ""));
            if (rng.OneIn(2)) {
                s = std::move(moved);
                EXPECT_TRUE(Matches(moved, ""));
            } else {
                s = moved;
            }
            break;
        }
        case 27: {
            // The length comes from the std::string, so zero bytes inside survive.
            s = std::string(m);  // the same text through std::string
            break;
        }
        default: {
            const std::string t = RandomText(rng, 6, false);
            s.Insert(nLen, t.c_str());  // at the end: appends
            m += t;
            break;
        }
    }
    // Keep the run fast.
    if (m.size() > 600) {
        // The limit also keeps the results of the formatting case within their 2048 bytes. The cut
        // may split a double-byte character, which later steps must cope with.
        s = s.Left(100);
        m.resize(100);
    }
}

// Read-only operations and comparisons against the model and another string.
void CheckReads(Rng& rng, const CString& s, const std::string& m, const Kept& other) {
    ASSERT_TRUE(Matches(s, m));
    const int nLen = static_cast<int>(m.size());
    const int nPos = rng.Between(-2, nLen + 2);
    // A position outside the text reads as a zero byte.
    EXPECT_EQ(nPos >= 0 && nPos < nLen ? m[static_cast<size_t>(nPos)] : '\0', s.GetAt(nPos));
    const char ch = nLen > 0 ? m[Clamp(nPos, m.size() - 1)] : 'a';
    const size_t nFound = m.find(ch, Clamp(nPos, m.size()));
    EXPECT_EQ(nFound == std::string::npos ? -1 : static_cast<int>(nFound), s.Find(ch, nPos));
    const size_t nLast = m.rfind(ch);
    EXPECT_EQ(nLast == std::string::npos ? -1 : static_cast<int>(nLast), s.ReverseFind(ch));
    const std::string sub = CText(m.substr(Clamp(nPos, m.size()), 2));
    // A start beyond the end finds nothing, not even an empty pattern. At the end itself an empty
    // one is found: for a length of 5, a start of 5 gives 5 and a start of 6 gives -1.
    const size_t nSub = nPos > nLen ? std::string::npos : m.find(sub, Clamp(nPos, m.size()));
    EXPECT_EQ(nSub == std::string::npos ? -1 : static_cast<int>(nSub), s.Find(sub.c_str(), nPos));
    const size_t nOne = sub.empty() ? std::string::npos : m.find_first_of(sub);
    EXPECT_EQ(nOne == std::string::npos ? -1 : static_cast<int>(nOne), s.FindOneOf(sub.c_str()));

    // Comparisons: operator== and < on bytes and lengths, Compare and == with a C string up to
    // the first zero byte.
    const CString same(m);
    EXPECT_TRUE(s == same && !(s != same) && !(s < same) && !(same < s));
    // A text that is the beginning of another sorts before it.
    const CString longer(m + "x");
    EXPECT_TRUE(s != longer && s < longer && !(longer < s));
    EXPECT_EQ(m == other.model, s == other.str);
    EXPECT_EQ(m != other.model, s != other.str);
    EXPECT_EQ(m < other.model, s < other.str);
    EXPECT_EQ(other.model < m, other.str < s);
    const int nCmp = strcmp(m.c_str(), other.model.c_str());
    // strcmp promises only the sign of its result, while Compare is expected to give exactly -1, 0
    // or 1.
    EXPECT_EQ(nCmp < 0 ? -1 : (nCmp > 0 ? 1 : 0), s.Compare(other.str.GetString()));
    EXPECT_EQ(nCmp == 0, s == other.str.GetString());
    EXPECT_EQ(nCmp != 0, other.str.GetString() != s);
    // With a zero byte inside, the C string arguments would stop early and the expectations would
    // not hold.
    if (m.find('\0') == std::string::npos) {
        EXPECT_EQ(0, s.CompareNoCase(ModelFold(m, true).c_str()));
        EXPECT_EQ(0, s.CompareNoCase(ModelFold(m, false).c_str()));
        EXPECT_LT(s.CompareNoCase((ModelFold(m, true) + "a").c_str()), 0);
    }
}

// Runs one seed: picks a string and a partner, changes the string in Step together with its model,
// then checks it and all the others. An ASSERT in a helper leaves that helper alone, so failures
// are asked for after the calls to end the run at the first bad step.
void RunModel(unsigned nSeed, int nSteps) {
    SCOPED_TRACE("seed " + std::to_string(nSeed));
    Rng rng(nSeed);
    const std::vector<Kept> sources = LoadedSources();
    // The string under test, a few others that are also changed, and copies that are not.
    std::vector<Kept> live(4);
    // The four strings start as copies of loaded text, so the first change to any of them must
    // leave that text.
    for (Kept& k : live)
        k = sources[static_cast<size_t>(rng.Below(static_cast<int>(sources.size())))];
    std::vector<Kept> ring;
    for (int nStep = 0; nStep < nSteps; ++nStep) {
        SCOPED_TRACE("step " + std::to_string(nStep));
        // Three steps in four go to live[0], and a quarter of the rest as well: 13 of 16. One
        // string so gets a long history while the others are changed now and then.
        Kept& target = live[static_cast<size_t>(rng.OneIn(4) ? rng.Below(4) : 0)];
        // Often a fresh copy of loaded text, whose buffer is neither the string's nor changeable.
        if (rng.OneIn(6))
            target = sources[static_cast<size_t>(rng.Below(static_cast<int>(sources.size())))];
        const Kept& other =
            rng.OneIn(3) ? sources[static_cast<size_t>(rng.Below(static_cast<int>(sources.size())))]
                         : live[static_cast<size_t>(rng.Below(4))];
        // The copy keeps the partner's text and model steady while Step changes the target.
        const Kept otherCopy = other;  // other may be the target itself
        // A copy before every step; the ring keeps a handful of older ones.
        const Kept before = target;
        // The first six steps fill the ring. After that a random slot is replaced, so some copies
        // stay for many steps.
        if (ring.size() < 6) {
            ring.push_back(target);
        } else {
            ring[static_cast<size_t>(rng.Below(6))] = target;
        }
        // The copies taken above hold the target's buffer as well, so an operation that wrote into
        // it in place would show up in the checks below.
        Step(rng, target.str, target.model, otherCopy);
        if (::testing::Test::HasFailure()) return;
        CheckReads(rng, target.str, target.model, otherCopy);
        ASSERT_TRUE(Matches(before.str, before.model)) << "a change showed in a copy";
        for (const Kept& k : ring) ASSERT_TRUE(Matches(k.str, k.model)) << "a kept copy changed";
        for (const Kept& k : live) ASSERT_TRUE(Matches(k.str, k.model));
        for (const Kept& k : sources) ASSERT_TRUE(Matches(k.str, k.model)) << "loaded text changed";
        if (::testing::Test::HasFailure()) return;
    }
}

}  // namespace

TEST(PlatformStringModel, RandomOperationsMatchTheModelAndLeaveCopies) {
    // The case rules below assume the default code page.
    ASSERT_TRUE(vorn::IsLeadByte(0x83) && vorn::IsLeadByte(0xe0) && !vorn::IsLeadByte(0xb1));
    // Fixed seeds, so a failure comes back with the seed and step in its trace.
    for (unsigned nSeed = 1; nSeed <= 6; ++nSeed) RunModel(nSeed, 2500);
}

// The second case splits its literals before the 'b', because 'b' is a hex digit and would
// otherwise become part of the escape \x5c.
TEST(PlatformStringModel, CaseFoldingKeepsTrailBytes) {
    // Each trail byte is an ASCII letter or '\\'; a lead byte at the very end stands alone.
    struct Case {
        const char* pszIn;
        const char* pszUpper;
        const char* pszLower;
    } const kCases[] = {
        {"a\x82\x61z", "A\x82\x61Z", "a\x82\x61z"},
        {"\x83\x41\x83\x5c"
         "b",
         "\x83\x41\x83\x5c"
         "B",
         "\x83\x41\x83\x5c"
         "b"},
        {"\xe0\x7a\xb1q", "\xe0\x7a\xb1Q", "\xe0\x7a\xb1q"},
        {"Ab\x82", "AB\x82", "ab\x82"},
    };
    for (const Case& c : kCases) {
        CString s(c.pszIn);
        const CString copy = s;
        // MakeUpper works on a temporary copy, so s still has its first text for MakeLower in the
        // next check. The last check shows that neither change reached the copy.
        EXPECT_EQ(std::string(c.pszUpper), CString(s).MakeUpper().Str()) << c.pszIn;
        EXPECT_EQ(std::string(c.pszLower), s.MakeLower().Str()) << c.pszIn;
        EXPECT_EQ(std::string(c.pszIn), copy.Str());
    }
    // A zero byte after a lead byte ends the character: the byte after the zero folds.
    CString z(std::string("\x82\0a", 3));
    EXPECT_EQ(std::string("\x82\0A", 3), z.MakeUpper().Str());
}

// Each way to an empty string is tried: by default, by move, by assignment, and by cutting or
// formatting away the text. All must end at the same address, and none may keep the buffer it had.
TEST(PlatformStringShare, EmptyStringsPointAtTheSharedBuffer) {
    CString fromDefault;
    CString source("text");
    CString movedFrom("moved");
    CString moved(std::move(movedFrom));
    CString moveAssigned("x");
    CString target;
    target = std::move(moveAssigned);
    CString emptied("gone");
    emptied.Empty();
    CString assigned("was");
    assigned = "";
    CString assignedNull("was");
    // The cast makes nullptr a const char*, so that overload is the one tested.
    assignedNull = static_cast<const char*>(nullptr);
    CString fromEmptyStd(std::string{});
    CString setEmpty("abc");
    setEmpty.SetString("xyz", 0);
    CString deletedAll("abc");
    deletedAll.Delete(0, 3);
    CString trimmedAll(" \t ");
    trimmedAll.Trim();
    CString released("abc");
    // The string gets room of its own here, which must be given up when it is released with length
    // 0.
    released.GetBuffer(10);
    released.ReleaseBuffer(0);
    CString midNone = source.Mid(2, 0);
    CString formattedEmpty("abc");
    formattedEmpty.Format("%s", "");
    const CString* const kEmpty[] = {&fromDefault,   &movedFrom,    &moveAssigned, &emptied,
                                     &assigned,      &assignedNull, &fromEmptyStd, &setEmpty,
                                     &deletedAll,    &trimmedAll,   &released,     &midNone,
                                     &formattedEmpty};
    for (const CString* p : kEmpty) {
        EXPECT_TRUE(p->IsEmpty());
        EXPECT_TRUE(IsSharedEmpty(*p)) << "string " << (p - kEmpty[0]);
        EXPECT_EQ(fromDefault.GetString(), p->GetString());
    }
    EXPECT_EQ(CString("moved"), moved);
    EXPECT_EQ(CString("x"), target);
    // Copies of the empty string count nothing: the shared buffer's count stays where it is.
    const int nBefore = vorn::CStringAccess::Data(fromDefault)->nRefs.load();
    {
        // A hundred copies are alive during the first check and gone at the second, so neither
        // taking nor dropping them may touch the count.
        std::vector<CString> copies(100, fromDefault);
        EXPECT_EQ(nBefore, vorn::CStringAccess::Data(fromDefault)->nRefs.load());
    }
    EXPECT_EQ(nBefore, vorn::CStringAccess::Data(fromDefault)->nRefs.load());
}

TEST(PlatformStringShare, CopiesShareUntilOneChanges) {
    CString a("shared text");
    CString b = a;
    CString c;
    c = b;
    // Mid, Left and Right cover the whole text here, so they must share the buffer like plain
    // copies. With a and b to f that makes the six holders counted below.
    CString d = a.Mid(0);
    CString e = a.Left(100);
    CString f = a.Right(a.GetLength());
    for (const CString* p : {&b, &c, &d, &e, &f}) EXPECT_EQ(a.GetString(), p->GetString());
    EXPECT_EQ(6, vorn::CStringAccess::Data(a)->nRefs.load());

    // Each change gives the changed string a buffer of its own and leaves the others.
    b += "!";
    c.SetAt(0, 'S');
    d.MakeUpper();
    // Even a request for no extra room must part the string from the shared buffer, because the
    // pointer may be written through.
    char* p = e.GetBuffer(0);
    p[0] = 'X';
    e.ReleaseBuffer();
    f.Replace('t', 'T');
    EXPECT_EQ(CString("shared text"), a);
    EXPECT_EQ(CString("shared text!"), b);
    EXPECT_EQ(CString("Shared text"), c);
    EXPECT_EQ(CString("SHARED TEXT"), d);
    EXPECT_EQ(CString("Xhared text"), e);
    EXPECT_EQ(CString("shared TexT"), f);
    for (const CString* q : {&b, &c, &d, &e, &f}) EXPECT_NE(a.GetString(), q->GetString());
    // All five others have let go, which leaves a as the only holder and lets the next changes
    // work in place.
    EXPECT_EQ(1, vorn::CStringAccess::Data(a)->nRefs.load());

    // The only holder changes its buffer in place.
    const char* pBefore = a.GetString();
    a.SetAt(0, 'z');
    a.MakeUpper();
    EXPECT_EQ(pBefore, a.GetString());
    EXPECT_EQ(CString("ZHARED TEXT"), a);
    // A change that changes nothing shares on.
    CString g = a;
    EXPECT_EQ(0, g.Replace('q', 'r'));
    EXPECT_EQ(0, g.Replace("qq", "r"));
    // Position 100 lies beyond the 11 characters, so nothing is deleted and no new buffer is due.
    g.Delete(100, 2);
    EXPECT_EQ(a.GetString(), g.GetString());
}

TEST(PlatformStringShare, PreallocateOnLoadedTextKeepsTheText) {
    // A loaded value has no room of its own; asking for less room than its length must keep it.
    TreeRoot tree;
    ASSERT_EQ(1, tree->SetTagString("<a>a loaded value of some length</a>"));
    CString s = tree->GetItemValue(0u);
    s.Preallocate(3);
    EXPECT_EQ(CString("a loaded value of some length"), s);
    // The append cannot go into the loaded text, as the tree still uses it. The last check would
    // show the "!" there.
    s += "!";
    EXPECT_EQ(CString("a loaded value of some length!"), s);
    EXPECT_EQ(CString("a loaded value of some length"), tree->GetItemValue(0u));
}

TEST(PlatformStringShare, ReleaseBufferChangesOnlyItsOwnString) {
    // A copy taken between GetBuffer and ReleaseBuffer keeps the text it was taken with.
    CString s("abcdef");
    char* p = s.GetBuffer(10);
    // The length of s stays 6 until the release, so the copy taken next holds six bytes with a
    // zero in the middle.
    p[2] = '\0';
    const CString copy = s;
    // The release finds the zero and shortens s to 2. The copy shares the buffer, so s must take
    // one of its own, or the copy would be shortened as well.
    s.ReleaseBuffer();
    EXPECT_EQ(CString("ab"), s);
    EXPECT_EQ(6, copy.GetLength());
    // Seven bytes are compared: the six of the text and the terminator.
    EXPECT_EQ(0, memcmp(copy.GetString(), "ab\0def", 7));
    // Loaded text has no room of its own: a ReleaseBuffer without GetBuffer keeps it whole.
    TreeRoot tree;
    ASSERT_EQ(1, tree->SetTagString("<a>loaded</a>"));
    CString loaded = tree->GetItemValue(0u);
    loaded.ReleaseBuffer();
    EXPECT_EQ(CString("loaded"), loaded);
    // An explicit length shortens loaded text, but in a buffer of the string's own, as the tree's
    // value must stay whole.
    loaded.ReleaseBuffer(3);
    EXPECT_EQ(CString("loa"), loaded);
    EXPECT_EQ(CString("loaded"), tree->GetItemValue(0u));
}

TEST(PlatformStringThreads, CopiesChangedInThreadsLeaveTheOriginal) {
    CString strHeap("heap text ");
    for (int i = 0; i < 5; ++i) strHeap += strHeap;  // a buffer on the heap, 320 bytes
    const std::string strHeapText = strHeap.Str();
    // On the heap, so that the tree can be deleted while the threads run.
    auto* pTree = new TreeRoot;
    ASSERT_EQ(1, (*pTree)->SetTagString("<v a=\"attr value\">a loaded value \x83\x5c abc</v>"));
    const CString strLoaded = (*pTree)->GetItemValue(0u);
    const std::string strLoadedText = strLoaded.Str();
    // Two reads of the value give the same address, which shows that the threads will work on the
    // tree's text and not on copies of its bytes.
    ASSERT_EQ(strLoaded.GetString(), (*pTree)->GetItemValue(0u).GetString());

    constexpr int kThreads = 8;
    // Both vectors get their full size before the first thread starts. Each thread then touches
    // only its own slot, so no lock is needed.
    std::vector<std::vector<CString>> handed(kThreads);
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread gets its own copies, and copies more from the shared originals.
        threads.emplace_back([t, heap = strHeap, loaded = strLoaded, &strHeap, &strLoaded,
                              &strHeapText, &strLoadedText, &handed, &failures] {
            int& nFail = failures[static_cast<size_t>(t)];
            for (int i = 0; i < 300; ++i) {
                const CString& src = i % 2 ? heap : loaded;
                const std::string& text = i % 2 ? strHeapText : strLoadedText;
                CString a = src;
                // When i is a multiple of 3 the copy comes straight from the originals that all
                // threads share, so the same counts go up and down in several threads at once.
                // Otherwise it comes from the thread's own a.
                CString b = i % 3 ? a : CString(i % 2 ? strHeap : strLoaded);
                CString c = b;
                // Until here a, b and c share one buffer with their source. Each is now changed in
                // a different way, and a change made in place would show in the others or in the
                // source.
                a += static_cast<char>('0' + t);
                b.MakeUpper();
                c.SetAt(i % static_cast<int>(text.size()), '#');
                std::string strC = text;
                strC[static_cast<size_t>(i) % text.size()] = '#';
                if (a.Str() != text + static_cast<char>('0' + t)) ++nFail;
                if (b.Str() != ModelFold(text, true)) ++nFail;
                if (c.Str() != strC) ++nFail;
                // Both the thread's own source and the shared original must still have the old
                // text after the three changes.
                if (src.Str() != text || (i % 2 ? strHeap : strLoaded).Str() != text) ++nFail;
                // This holds for i = 0, 50, 100, 150, 200 and 250, so each thread hands over six
                // strings, all made from the loaded text as i is even.
                if (i % 50 == 0) handed[static_cast<size_t>(t)].push_back(c);
            }
        });
    }
    // The tree goes while the threads still hold its text.
    delete pTree;
    for (std::thread& th : threads) th.join();
    for (int n : failures) EXPECT_EQ(0, n);
    EXPECT_EQ(strHeapText, strHeap.Str());
    EXPECT_EQ(strLoadedText, strLoaded.Str());
    // Strings made in the threads, checked and released here.
    for (std::vector<CString>& v : handed) {
        ASSERT_EQ(6u, v.size());
        // The first string handed over was made at i = 0, where SetAt put the '#' at place 0.
        EXPECT_EQ('#', v[0][0]);
        v.clear();
    }
    // All copies of the threads are gone by now, and so is the tree, so each original must be its
    // buffer's only holder. A count lost or added in a race would show here.
    EXPECT_EQ(1, vorn::CStringAccess::Data(strHeap)->nRefs.load());
    EXPECT_EQ(1, vorn::CStringAccess::Data(strLoaded)->nRefs.load());
}
