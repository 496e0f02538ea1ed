// Runs a fuzz target over files without libFuzzer, so that the corpus replays as an ordinary
// test: each argument is an input file or a folder whose files (in name order) are inputs.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

bool IsDirectory(const std::string& strPath) {
    struct stat st;
    return stat(strPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> FilesOf(const std::string& strDir) {
    std::vector<std::string> files;
    DIR* pDir = opendir(strDir.c_str());
    if (!pDir) return files;
    while (dirent* pEntry = readdir(pDir)) {
        std::string strName = pEntry->d_name;
        if (strName == "." || strName == "..") continue;
        std::string strPath = strDir + "/" + strName;
        if (!IsDirectory(strPath)) files.push_back(strPath);
    }
    closedir(pDir);
    std::sort(files.begin(), files.end());
    return files;
}

bool RunFile(const std::string& strPath) {
    std::ifstream in(strPath, std::ios::binary);
    if (!in) {
        fprintf(stderr, "cannot read %s\n", strPath.c_str());
        return false;
    }
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A copy of exactly the input's size, so that a read past its end is seen by ASan.
    std::vector<uint8_t> data(bytes.begin(), bytes.end());
    LLVMFuzzerTestOneInput(data.empty() ? nullptr : data.data(), data.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    if (argc < 2) {
        fprintf(stderr, "usage: %s FILE_OR_FOLDER...\n", argv[0]);
        return 2;
    }
    size_t nInputs = 0;
    for (int i = 1; i < argc; ++i) {
        std::vector<std::string> files =
            IsDirectory(argv[i]) ? FilesOf(argv[i]) : std::vector<std::string>{argv[i]};
        for (const std::string& strPath : files) {
            if (!RunFile(strPath)) return 1;
            ++nInputs;
        }
    }
    if (nInputs == 0) {
        fprintf(stderr, "no inputs found\n");
        return 1;
    }
    printf("%s: %zu inputs replayed\n", argv[0], nInputs);
    return 0;
}
