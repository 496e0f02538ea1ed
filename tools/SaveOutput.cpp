// Output files: the library's Write plus temporary names for new files and standard output.
#include "SaveOutput.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "Document.h"
#include "FileBytes.h"
#include "ToolError.h"

namespace vorntool {

namespace {

// A folder where this many random names are taken is full of something else.
const int kMaxTempAttempts = 64;
// Bytes of the output's own name kept in its temporary name, which must stay below NAME_MAX.
const size_t kMaxTempStem = 100;

// A file made by the tool, removed unless Keep was called.
class CTempFile {
  public:
    CTempFile() = default;
    CTempFile(const CTempFile&) = delete;
    CTempFile& operator=(const CTempFile&) = delete;
    ~CTempFile() {
        if (!m_strPath.empty()) unlink(m_strPath.c_str());
    }
    // Creates an empty file with a fresh name beginning with strPrefix and the mode less the
    // umask. Returns errno on failure, else 0.
    int Create(const std::string& strPrefix, mode_t nMode) {
        std::random_device seed;
        std::mt19937_64 random(seed());
        for (int i = 0; i < kMaxTempAttempts; ++i) {
            char szSuffix[32];
            snprintf(szSuffix, sizeof szSuffix, ".%016llx.tmp",
                     static_cast<unsigned long long>(random()));
            const std::string strPath = strPrefix + szSuffix;
            const int fd = open(strPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, nMode);
            if (fd >= 0) {
                close(fd);
                m_strPath = strPath;
                return 0;
            }
            if (errno != EEXIST) return errno;
        }
        return EEXIST;
    }
    const std::string& GetPath() const { return m_strPath; }
    void Keep() { m_strPath.clear(); }

  private:
    std::string m_strPath;
};

std::string FolderOf(const std::string& strPath) {
    const size_t n = strPath.rfind('/');
    if (n == std::string::npos) return ".";
    return n == 0 ? "/" : strPath.substr(0, n);
}

std::string NameOf(const std::string& strPath) {
    const size_t n = strPath.rfind('/');
    return n == std::string::npos ? strPath : strPath.substr(n + 1);
}

void Write(CVornTag1& root, const std::string& strTarget, const std::string& strShownPath) {
    if (!root.Write(strTarget.c_str()))
        throw CToolError(kExitFile, LibraryMessage(strShownPath + ": cannot write", root));
}

void WriteNewFile(CVornTag1& root, const std::string& strPath) {
    CTempFile temp;
    const std::string strStem = NameOf(strPath).substr(0, kMaxTempStem);
    const std::string strFolder = FolderOf(strPath);
    // The mode every new file gets; the library keeps it when it replaces the empty file.
    const int nError = temp.Create((strFolder == "/" ? "" : strFolder) + "/." + strStem, 0666);
    if (nError) throw CToolError(kExitFile, FileMessage(strPath, "cannot create", nError));
    Write(root, temp.GetPath(), strPath);
    if (rename(temp.GetPath().c_str(), strPath.c_str()) != 0)
        throw CToolError(kExitFile, FileMessage(strPath, "cannot create", errno));
    temp.Keep();
}

// Straight to the descriptor, so that a failure leaves nothing in stdio's buffer to fail again.
void CopyToStdout(const std::string& strPath) {
    const std::string strBytes = ReadFileBytes(strPath);
    if (fflush(stdout) != 0)
        throw CToolError(kExitFile, FileMessage("standard output", "cannot write", errno));
    size_t nDone = 0;
    while (nDone < strBytes.size()) {
        const ssize_t n = write(STDOUT_FILENO, strBytes.data() + nDone, strBytes.size() - nDone);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            throw CToolError(kExitFile, FileMessage("standard output", "cannot write", errno));
        nDone += static_cast<size_t>(n);
    }
}

void WriteStdout(CVornTag1& root) {
    const char* pszTmp = getenv("TMPDIR");
    const std::string strFolder = pszTmp && *pszTmp ? pszTmp : "/tmp";
    CTempFile temp;
    // Others may read the shared folder: the copy is for this process alone.
    const int nError = temp.Create(strFolder + "/vorntag", 0600);
    if (nError)
        throw CToolError(kExitFile,
                         FileMessage(strFolder, "cannot create a temporary file", nError));
    Write(root, temp.GetPath(), "standard output");
    CopyToStdout(temp.GetPath());
}

}  // namespace

void SaveTree(CVornTag1& root, const std::string& strPath) {
    const std::string strShown = strPath.empty() ? "standard output" : strPath;
    if (root.GetItemCount() == 0)
        throw CToolError(kExitMarkup,
                         strShown + ": nothing to write: the document has no elements");
    {
        // The library refuses the same content in GetTagString as in Write; asking it first
        // tells content it cannot write from a file that cannot be written.
        CString strProbe;
        if (!root.GetTagString(strProbe))
            throw CToolError(kExitMarkup, LibraryMessage(strShown + ": cannot write", root));
    }
    if (strPath.empty()) return WriteStdout(root);
    struct stat st;
    if (stat(strPath.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) throw CToolError(kExitFile, strPath + ": is a directory");
        return Write(root, strPath, strPath);
    }
    if (errno != ENOENT) throw CToolError(kExitFile, FileMessage(strPath, "cannot write", errno));
    WriteNewFile(root, strPath);
}

}  // namespace vorntool
