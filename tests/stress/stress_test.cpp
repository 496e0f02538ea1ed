// Concurrent use of separate trees: each thread loads, edits, renders, writes and reads back
// its own trees in a loop for a bounded time and checks every result. Built as an ordinary test
// and, by scripts/test.sh, under ThreadSanitizer.
// usage: vorntag_stress [--seconds S] [--threads N]
#include <vorntag/VornTag.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tree/TagTree.h"
#include "BareRoot.h"

using baretest::Mb;
using baretest::Root;

namespace {

std::atomic<long> g_nFailures{0};

void Fail(int nThread, long nRound, const char* pszWhat, const std::string& strDetail = "") {
    if (g_nFailures.fetch_add(1) < 20)
        fprintf(stderr, "thread %d round %ld: %s %s\n", nThread, nRound, pszWhat,
                strDetail.c_str());
}

#define CHECK(cond, ...)                                          \
    do {                                                          \
        if (!(cond)) Fail(nThread, nRound, #cond, ##__VA_ARGS__); \
    } while (0)

// A document that differs per thread and round, so that no two threads share a text.
std::string Document(int nThread, long nRound, int nItems) {
    std::string s =
        "<?xml version=\"1.0\"?>\r\n<設定 スレッド=\"" + std::to_string(nThread) + "\">\r\n";
    for (int i = 0; i < nItems; ++i) {
        s += "  <項目 n=\"" + std::to_string(i) + "\" r=" + std::to_string(nRound) + ">値 " +
             std::to_string(nThread * 1000 + i) + " &amp; &lt;x&gt;</項目>\r\n";
    }
    s += "  <空/>\r\n</設定>\r\n";
    return Mb(s.c_str());
}

bool SoundIndexes(CVornTag1* p) {
    if (CVornTagTree::CheckIndex(*p) != 1) return false;
    for (unsigned int i = 0; i < p->GetItemCount(); ++i) {
        if (!SoundIndexes(p->Item(i))) return false;
    }
    return true;
}

std::string Text(CVornTag1* p) {
    CString s;
    return p->GetTagString(s) == 1 ? s.Str() : std::string("(refused)");
}

void OneRound(int nThread, long nRound, const std::string& strDir) {
    const int nItems = 20 + static_cast<int>((nThread * 7 + nRound) % 30);
    const std::string strDoc = Document(nThread, nRound, nItems);
    const std::string strItem = Mb("項目");
    Root tree(static_cast<int>(nRound & 1));
    CHECK(tree->SetTagString(strDoc.c_str()) == 1, tree->GetVornErrorCode());
    CHECK(tree->GetItemCount() == 2);
    CVornTag1* pDoc = tree->Item(1u);
    if (!pDoc) return;
    CHECK(pDoc->GetItemCount() == static_cast<unsigned int>(nItems + 1));
    CHECK(pDoc->GetItemMapArrayCount(strItem.c_str()) == static_cast<unsigned int>(nItems));
    CString strValue = pDoc->GetItemValue(strItem.c_str(), 3);
    CHECK(strValue == (Mb("値 ") + std::to_string(nThread * 1000 + 3) + " & <x>").c_str());

    // Edits: values, attributes, deletions by position and by name, a copy of a subtree.
    CHECK(pDoc->SetItemValue(0u, "  first &quot;  ") == 1);
    CHECK(pDoc->GetItemValue(0u) == "first \"");
    CHECK(pDoc->Item(0u)->AddAttr("t", std::to_string(nThread).c_str()) == 1);
    CHECK(pDoc->DeleteItem(1u) == 1);
    CHECK(pDoc->DeleteItem(strItem.c_str(), 2) == 1);
    CHECK(pDoc->GetItemCount() == static_cast<unsigned int>(nItems - 1));
    CVornTag1* pCopy = tree->AddItem("copy", VORNTAG_TAGMODE_TAG);
    CHECK(pCopy != nullptr);
    if (pCopy) pCopy->TagCopy(pDoc, 1);
    CHECK(pCopy && pCopy->GetItemCount() == pDoc->GetItemCount());
    CHECK(SoundIndexes(tree.get()));

    // A failed load on a second tree records its own error and leaves no child.
    Root broken;
    CHECK(broken->SetTagString("<a><b></a>") == 0);
    CHECK(strcmp(broken->GetVornErrorCode(), "ETAG040") == 0, broken->GetVornErrorCode());
    CHECK(broken->GetItemCount() == 0);

    // Rendering, then a file in a string type chosen by thread and round, read back.
    const std::string strText = Text(tree.get());
    static const VORNTAG_STRTYPE kTypes[] = {VORNTAG_STRTYPE_MBCS, VORNTAG_STRTYPE_UTF8,
                                             VORNTAG_STRTYPE_UTF16};
    VORNTAG_STRTYPE eType = kTypes[(nThread + nRound) % 3];
    tree->SetStrType(eType);
    tree->SetCarigType(static_cast<VORNTAG_CARIGTYPE>(nRound % 4));
    const std::string strPath = strDir + "/tree.tag";
    CHECK(tree->Write(strPath.c_str()) == 1, tree->GetVornErrorMessage());
    Root back(static_cast<int>(nRound & 1));
    back->SetStrType(eType);
    CHECK(back->Read(strPath.c_str()) == 1, back->GetVornErrorCode());
    CHECK(Text(back.get()) == strText);
    Root fromString(static_cast<int>(nRound & 1));
    CHECK(fromString->SetTagString(strText.c_str()) == 1);
    CHECK(Text(fromString.get()) == strText);
}

}  // namespace

int main(int argc, char** argv) {
    double dSeconds = 2;
    int nThreads = 8;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "--seconds") == 0) dSeconds = atof(argv[i + 1]);
        if (strcmp(argv[i], "--threads") == 0) nThreads = atoi(argv[i + 1]);
    }
    char szDir[] = "/tmp/vorntag-stress-XXXXXX";
    if (!mkdtemp(szDir)) return 2;
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(static_cast<long>(dSeconds * 1000));
    std::atomic<long> nRounds{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < nThreads; ++t) {
        threads.emplace_back([t, &end, &nRounds, &szDir] {
            const std::string strDir = std::string(szDir) + "/t" + std::to_string(t);
            if (mkdir(strDir.c_str(), 0700) != 0) {
                g_nFailures++;
                return;
            }
            long n = 0;
            while (std::chrono::steady_clock::now() < end && g_nFailures.load() == 0) {
                OneRound(t, n, strDir);
                ++n;
            }
            nRounds += n;
            unlink((strDir + "/tree.tag").c_str());
            rmdir(strDir.c_str());
        });
    }
    for (std::thread& th : threads) th.join();
    rmdir(szDir);
    long nFailures = g_nFailures.load();
    printf("%d threads, %ld rounds in %.1f s, %ld failures\n", nThreads, nRounds.load(), dSeconds,
           nFailures);
    return nFailures == 0 && nRounds.load() >= nThreads ? 0 : 1;
}
