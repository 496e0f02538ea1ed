// Concurrent use of separate trees: each thread loads, edits, renders, writes and reads back
// its own trees in a loop for a bounded time and checks every result. Strings are shared
// between the threads too: copies of one loaded tree's text and of heap text are changed in
// every thread, and strings of each thread's loads are handed to another thread that checks and
// releases them. Built as an ordinary test and, by scripts/test.sh, under ThreadSanitizer.
// usage: vorntag_stress [--seconds S] [--threads N]
#include <vorntag/VornTag.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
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

    // A failed load on a second tree records its own error, at a line of its own thread, and
    // leaves no child; the records of all threads share one table.
    Root broken;
    const long nLine = 1 + (nThread + nRound) % 7;
    CHECK(broken->SetTagString(("<a>" + std::string(nLine - 1, '\n') + "<b></a>").c_str()) == 0);
    CHECK(strcmp(broken->GetVornErrorCode(), "ETAG040") == 0, broken->GetVornErrorCode());
    CHECK(broken->GetVornErrorInputLine() == nLine,
          std::to_string(broken->GetVornErrorInputLine()));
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

// A string and the text it must keep.
struct Held {
    CString str;
    std::string strText;
};

// Made before the threads start and only read (copied) by them: a released tree's text, held by
// these strings alone, and text on the heap.
std::vector<Held> g_shared;

// Strings one thread hands to another, which checks and releases them.
struct Mail {
    int nFrom;
    Held held;
};
std::mutex g_mailMutex;
std::vector<Mail> g_mail;

void MakeShared() {
    Root tree;
    const std::string strDoc =
        Mb("<共有 名=\"値\" kind=\"shared\"><v>shared loaded value</v>"
           "<v>  second one  </v><w>表示 ソ text</w></共有>");
    if (tree->SetTagString(strDoc.c_str()) != 1) abort();
    CVornTag1* p = tree->Item(0u);
    for (unsigned int i = 0; i < p->GetItemCount(); ++i) {
        g_shared.push_back({p->GetItemValue(i), p->GetItemValue(i).Str()});
        g_shared.push_back({p->GetItemName(i), p->GetItemName(i).Str()});
    }
    CString strName, strValue;
    for (int i = 0; p->GetAttr(i, strName, strValue); ++i) {
        g_shared.push_back({strName, strName.Str()});
        g_shared.push_back({strValue, strValue.Str()});
    }
    CString strHeap("heap text shared by every thread; ");
    strHeap += strHeap;
    g_shared.push_back({strHeap, strHeap.Str()});
    g_shared.push_back({CString(Mb("ヒープの値")), Mb("ヒープの値")});
}

void Post(int nThread, const CString& str, const std::string& strText) {
    std::lock_guard<std::mutex> lock(g_mailMutex);
    if (g_mail.size() < 512) g_mail.push_back({nThread, {str, strText}});
}

// Up to n strings that other threads made, to be released by the caller.
std::vector<Held> Collect(int nThread, size_t n) {
    std::vector<Held> taken;
    std::lock_guard<std::mutex> lock(g_mailMutex);
    for (size_t i = 0; i < g_mail.size() && taken.size() < n;) {
        if (g_mail[i].nFrom != nThread) {
            taken.push_back(std::move(g_mail[i].held));
            g_mail[i] = std::move(g_mail.back());
            g_mail.pop_back();
        } else {
            ++i;
        }
    }
    return taken;
}

void SharedStrings(int nThread, long nRound) {
    // Copies of the shared strings, changed here: each change must equal the same change to a
    // string of its own and never show in the shared one.
    for (const Held& shared : g_shared) {
        CString a = shared.str;
        CString b = a;
        CString c = a;
        CString own(shared.strText);
        a += static_cast<char>('0' + nThread);
        b.MakeUpper();
        c.SetAt(static_cast<int>(nRound % static_cast<long>(shared.strText.size())), '#');
        CString ownUpper = own;
        ownUpper.MakeUpper();
        CString ownSet = own;
        ownSet.SetAt(static_cast<int>(nRound % static_cast<long>(shared.strText.size())), '#');
        CHECK(a.Str() == shared.strText + static_cast<char>('0' + nThread), a.Str());
        CHECK(b == ownUpper, b.Str());
        CHECK(c == ownSet, c.Str());
        CHECK(shared.str.Str() == shared.strText, shared.str.Str());
        if ((nRound + nThread) % 8 == 0) {
            if (nRound & 1) {
                Post(nThread, b, b.Str());
            } else {
                Post(nThread, shared.str, shared.strText);
            }
        }
    }
    // Strings of a load of this thread, handed on after the tree is gone.
    {
        Root tree;
        const std::string strTag = "t" + std::to_string(nThread) + "r" + std::to_string(nRound);
        const std::string strDoc = "<" + strTag + " a=\"" + strTag + "\"><x>" + strTag +
                                   " value</x><x>" + Mb("値 ") + strTag + "</x></" + strTag + ">";
        CHECK(tree->SetTagString(strDoc.c_str()) == 1, strDoc);
        CVornTag1* p = tree->Item(0u);
        if (p) {
            Post(nThread, tree->GetItemName(0u), strTag);
            Post(nThread, p->GetItemValue(0u), strTag + " value");
            CString strCopied = p->GetItemValue("x", 1);
            strCopied += "+";
            Post(nThread, strCopied, Mb("値 ") + strTag + "+");
            CString strName, strValue;
            CHECK(p->GetAttr(0, strName, strValue) == 1);
            Post(nThread, strValue, strTag);
            Post(nThread, p->GetItemName(1u), "x");
        }
    }
    // Strings other threads made, checked, some changed, released here.
    for (Held& held : Collect(nThread, 6)) {
        CHECK(held.str.Str() == held.strText, held.str.Str());
        if (nRound & 1) {
            held.str += "!";
            CHECK(held.str.Str() == held.strText + "!", held.str.Str());
        }
    }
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
    MakeShared();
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
                SharedStrings(t, n);
                ++n;
            }
            nRounds += n;
            unlink((strDir + "/tree.tag").c_str());
            rmdir(strDir.c_str());
        });
    }
    for (std::thread& th : threads) th.join();
    rmdir(szDir);
    // The shared strings never changed; what is left in the mail is released here.
    for (const Held& shared : g_shared) {
        if (shared.str.Str() != shared.strText)
            Fail(-1, -1, "shared string changed", shared.strText);
    }
    for (const Mail& mail : g_mail) {
        if (mail.held.str.Str() != mail.held.strText)
            Fail(-1, -1, "mail changed", mail.held.strText);
    }
    g_mail.clear();
    g_shared.clear();
    long nFailures = g_nFailures.load();
    printf("%d threads, %ld rounds in %.1f s, %ld failures\n", nThreads, nRounds.load(), dSeconds,
           nFailures);
    return nFailures == 0 && nRounds.load() >= nThreads ? 0 : 1;
}
