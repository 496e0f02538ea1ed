/*
 * Converts a whole document in one iconv call, into a buffer sized beforehand and cut to length
 * afterwards.
 */
#include "Recode.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

bool RecodeFromUtf8(const std::string& text, const char* pszTo, std::string& out,
                    std::string& error) {
    iconv_t cd = iconv_open(pszTo, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        error = std::string("iconv cannot convert to ") + pszTo;
        return false;
    }
    // No target of ours needs more than two bytes per UTF-8 byte.
    out.assign(text.size() * 2 + 16, '\0');
    char* pIn = const_cast<char*>(text.data());
    size_t nIn = text.size();
    char* pOut = &out[0];
    size_t nOut = out.size();
    size_t nDone = iconv(cd, &pIn, &nIn, &pOut, &nOut);
    // Saved at once, because iconv_close may change errno.
    int nErr = errno;
    iconv_close(cd);
    if (nDone == static_cast<size_t>(-1)) {
        error = std::string("conversion to ") + pszTo + " failed at byte " +
                std::to_string(text.size() - nIn) + ": " + strerror(nErr);
        return false;
    }
    // nOut is the space left over: "ab" to UTF-16LE gets 20 bytes, leaves 16 and ends as 4.
    out.resize(out.size() - nOut);
    return true;
}
