// Runs the built vorntag tool in a scratch folder and collects what it did.
#pragma once

#include <string>
#include <vector>

struct SToolResult {
    int nExit = -1;  // the exit code, or 128 + signal when a signal ended it
    std::string strOut;
    std::string strErr;
};

struct SToolRun {
    std::string strFolder;             // the working folder of the tool
    std::string strTmpDir;             // TMPDIR for the tool; empty leaves it as it is
    long long nFileSizeLimit = -1;     // RLIMIT_FSIZE in bytes; -1 for none
};

SToolResult RunTool(const SToolRun& run, const std::vector<std::string>& args);

// A fresh folder under the test temporary folder, removed with everything in it at the end.
class CScratch {
  public:
    CScratch();
    CScratch(const CScratch&) = delete;
    CScratch& operator=(const CScratch&) = delete;
    ~CScratch();
    const std::string& Path() const { return m_strPath; }
    std::string File(const std::string& strName) const { return m_strPath + "/" + strName; }

  private:
    std::string m_strPath;
};

std::string ReadBytes(const std::string& strPath);
void WriteBytes(const std::string& strPath, const std::string& strBytes);
std::string Fixture(const std::string& strName);  // the bytes of a fixture file
std::string FixturePath(const std::string& strName);
// The names in a folder, sorted, without "." and "..".
std::vector<std::string> ListFolder(const std::string& strPath);
