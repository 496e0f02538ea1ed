// The library under test, through its public API only.
#include <vorntag/VornTag.h>

#include <cstring>
#include <vector>

#include "Subject.h"
#include "Timing.h"

namespace {

// Owns one tree through a raw pointer: NewTree() makes it, a load fills it, the saves and
// CountNodes() read it, and Free() gives it up. The clock is read directly around each library
// call, so setup and error handling stay outside the times.
class CVornTagSubject : public CSubject {
  public:
    ~CVornTagSubject() override { Free(); }
    const char* Name() const override { return "VornTAG"; }
    bool Supports(const FileCase&) const override { return true; }

    void SetCase(const FileCase& fc) override {
        const char* pszWanted = fc.bUtf8CodePage ? "UTF-8" : "CP932";
        if (strcmp(VornGetSystemCodePage(), pszWanted) != 0) {
            // The trees hold text in the code page they were made under.
            Free();
            VornSetSystemCodePage(pszWanted);
        }
        // Takes effect at the next load, when NewTree() passes it on; a tree already held keeps
        // its type.
        m_eType = static_cast<VORNTAG_STRTYPE>(fc.nStrType);
    }

    double LoadFile(const std::string& path) override {
        // The release of the previous tree happens in here, before the clock starts.
        NewTree();
        double t0 = NowSeconds();
        int ok = m_pTree->Read(path.c_str());
        double t = NowSeconds() - t0;
        return ok ? t : Fail("Read");
    }

    double LoadString(const std::string& text) override {
        NewTree();
        double t0 = NowSeconds();
        int ok = m_pTree->SetTagString(text.c_str());
        double t = NowSeconds() - t0;
        return ok ? t : Fail("SetTagString");
    }

    double SaveFile(const std::string& path) override {
        if (!m_pTree) return -1;
        double t0 = NowSeconds();
        int ok = m_pTree->Write(path.c_str());
        double t = NowSeconds() - t0;
        return ok ? t : Fail("Write");
    }

    // Write replaces and creates files durably itself.
    double SaveFileDurably(const std::string& path) override { return SaveFile(path); }

    double SaveString() override {
        if (!m_pTree) return -1;
        m_strSaved.Empty();
        // A new string for each run, so no run profits from a buffer that an earlier one has
        // grown.
        CString text;
        double t0 = NowSeconds();
        int ok = m_pTree->GetTagString(text);
        double t = NowSeconds() - t0;
        // Moved after the clock has stopped; the text is kept for SavedStringBytes().
        m_strSaved = std::move(text);
        return ok ? t : Fail("GetTagString");
    }

    double Free() override {
        m_strSaved = CString();
        if (!m_pTree) return 0;
        double t0 = NowSeconds();
        m_pTree->Release();
        double t = NowSeconds() - t0;
        // Makes a second Free() harmless: it returns 0 instead of releasing the tree again, as
        // when the destructor follows an explicit call.
        m_pTree = nullptr;
        return t;
    }

    size_t CountNodes() override {
        if (!m_pTree) return 0;
        size_t n = 0;
        // The root is only the container and is not counted. One top element with two leaves gives
        // 1 + 2 + 0 + 0 = 3.
        std::vector<CVornTag1*> stack{m_pTree};
        while (!stack.empty()) {
            CVornTag1* node = stack.back();
            stack.pop_back();
            unsigned nItems = node->GetItemCount();
            n += nItems;
            for (unsigned i = 0; i < nItems; ++i) stack.push_back(node->Item(i));
        }
        return n;
    }

    size_t SavedStringBytes() const override { return static_cast<size_t>(m_strSaved.GetLength()); }
    const std::string& Error() const override { return m_strError; }

  private:
    void NewTree() {
        Free();
        CVornBaseClass* object = nullptr;
        VornTagCreateInstance(CIDTAG_TAG, &object);
        // The cast relies on CIDTAG_TAG naming the class CVornTag1.
        m_pTree = static_cast<CVornTag1*>(object);
        m_pTree->Initialize("", VORNTAG_TAGMODE_TAG, 0);
        // Must precede the load, which fills the tree under this type.
        m_pTree->SetStrType(m_eType);
    }

    // Returns -1 itself, so that an operation can record the error and report failure in one
    // expression. The code is added only when it is not an empty string.
    double Fail(const char* pszOp) {
        // The message is in the system code page; the code is plain ASCII.
        m_strError = std::string(pszOp) + " failed";
        if (m_pTree && *m_pTree->GetVornErrorCode())
            m_strError += std::string(" with ") + m_pTree->GetVornErrorCode();
        return -1;
    }

    CVornTag1* m_pTree = nullptr;
    VORNTAG_STRTYPE m_eType = VORNTAG_STRTYPE_UTF8;
    CString m_strSaved;
    std::string m_strError;
};

}  // namespace

std::unique_ptr<CSubject> MakeVornTagSubject() {
    return std::make_unique<CVornTagSubject>();
}
