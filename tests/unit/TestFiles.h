// File helpers shared by the unit, robust and stress tests: whole-file reads and writes and a
// folder listing. Free of GoogleTest, so the stress executable can use them too.
#pragma once

#include <dirent.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testfiles {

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
