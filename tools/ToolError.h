// Exit codes of the vorntag tool and the error that carries one up to main.
#pragma once

#include <stdexcept>
#include <string>

namespace vorntool {

enum EExitCode : int {
    kExitOk = 0,
    kExitMarkup = 1,  // the markup does not load, or a path selects nothing
    kExitUsage = 2,   // the command line is wrong
    kExitFile = 3,    // a file cannot be read or written
};

// One line for standard error (without the program name) and the exit code it stands for.
class CToolError : public std::runtime_error {
  public:
    CToolError(EExitCode eCode, const std::string& strMessage)
        : std::runtime_error(strMessage), m_eCode(eCode) {}
    EExitCode GetCode() const { return m_eCode; }

  private:
    EExitCode m_eCode;
};

}  // namespace vorntool
