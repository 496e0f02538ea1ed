// Runs the built vorntag tool in a scratch folder and collects what it did.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

struct SToolResult {
    int nExit = -1;  // the exit code, or 128 + signal when a signal ended it
    std::string strOut;
    std::string strErr;
};

struct SToolRun {
    std::string strFolder;          // the working folder of the tool
    std::string strTmpDir;          // TMPDIR for the tool; empty leaves it as it is
    long long nFileSizeLimit = -1;  // RLIMIT_FSIZE in bytes; -1 for none
    std::string strStdoutFile;      // standard output is appended there instead of collected
    std::string strStdinFile;       // standard input comes from there (else /dev/null)
    bool bClosedStdout = false;     // standard output is a pipe whose reader has gone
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
// The lines of a text, each without its "\n".
std::vector<std::string> Lines(const std::string& strText);
std::string SwapPairs(const std::string& s);  // UTF-16LE <-> UTF-16BE

// A test with its own scratch folder, in which the tool runs.
class CToolTest : public ::testing::Test {
  protected:
    SToolResult Run(const std::vector<std::string>& args) const {
        SToolRun run;
        run.strFolder = m_scratch.Path();
        run.strTmpDir = m_tmp;
        return RunTool(run, args);
    }
    SToolResult RunWith(SToolRun run, const std::vector<std::string>& args) const {
        run.strFolder = m_scratch.Path();
        run.strTmpDir = m_tmp;
        return RunTool(run, args);
    }
    // Copies a fixture into the scratch folder under its own name (or strAs); returns the name.
    std::string Copy(const std::string& strFixture, const std::string& strAs = "") const {
        const std::string strName = strAs.empty() ? strFixture : strAs;
        WriteBytes(m_scratch.File(strName), Fixture(strFixture));
        return strName;
    }
    std::string Put(const std::string& strName, const std::string& strBytes) const {
        WriteBytes(m_scratch.File(strName), strBytes);
        return strName;
    }
    std::string Bytes(const std::string& strName) const {
        return ReadBytes(m_scratch.File(strName));
    }
    std::vector<std::string> Files() const { return ListFolder(m_scratch.Path()); }
    std::vector<std::string> TempFiles() const { return ListFolder(m_tmp); }

    CScratch m_scratch;
    CScratch m_tmpScratch;
    std::string m_tmp = m_tmpScratch.Path();
};
