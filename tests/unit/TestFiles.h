// File helpers shared by the unit, robust and stress tests: whole-file reads and writes, UTF-16
// file bytes and a folder listing. Free of GoogleTest, so the stress executable can use them too.
#pragma once

#include <dirent.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testfiles {

// The UTF-16 units of s as file bytes, in either byte order, without a mark.
inline std::string Utf16(const std::u16string& s, bool bBigEndian) {
    std::string r;
    for (char16_t c : s) {
        const char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
        r += bBigEndian ? hi : lo;
        r += bBigEndian ? lo : hi;
    }
    return r;
}

// The bytes of the file, "" when it cannot be opened.
inline std::string ReadFile(const std::string& strPath) {
    std::ifstream in(strPath, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void WriteFile(const std::string& strPath, const std::string& strBytes) {
    std::ofstream(strPath, std::ios::binary | std::ios::trunc) << strBytes;
}

// The names in the folder but "." and "..", in the order the file system gives them.
inline std::vector<std::string> Entries(const std::string& strDir) {
    std::vector<std::string> names;
    if (DIR* p = opendir(strDir.c_str())) {
        while (dirent* e = readdir(p)) {
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        }
        closedir(p);
    }
    return names;
}

}  // namespace testfiles
