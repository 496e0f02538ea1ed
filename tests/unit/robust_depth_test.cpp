// A tree far deeper than any stack takes as recursion goes through every whole-tree operation
// on a thread with a small stack: rendering, writing, copying, reading its output back (which
// the reading limit refuses cleanly) and release. Writing it with line ends is bounded by the
// file-size limit.
#include <vorntag/VornTag.h>

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "RobustChild.h"
#include "TestTree.h"
#include "tree/TagTree.h"
#include "TestFiles.h"

using testfiles::ReadFile;

namespace {

const int kDepth = 100000;
// Well below the default thread stack; a recursive walk of the tree would overflow it.
const size_t kSmallStack = 256 * 1024;

void RunOnSmallStack(const std::function<void()>& fn) {
    pthread_attr_t attr;
    ASSERT_EQ(0, pthread_attr_init(&attr));
    ASSERT_EQ(0, pthread_attr_setstacksize(&attr, kSmallStack));
    pthread_t thread;
    auto entry = [](void* p) -> void* {
        (*static_cast<const std::function<void()>*>(p))();
        return nullptr;
    };
    ASSERT_EQ(0, pthread_create(&thread, &attr, entry, const_cast<std::function<void()>*>(&fn)));
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

// A chain of kDepth elements "d" under the root, an attribute on every thousandth, a leaf
// value at the bottom.
void BuildChain(CVornTag1* pRoot) {
    CVornTag1* p = pRoot;
    for (int i = 1; i <= kDepth; ++i) {
        p = p->AddItem("d", VORNTAG_TAGMODE_TAG);
        if (i % 1000 == 0) p->AddAttr("n", std::to_string(i).c_str());
    }
    p->AddItem("leaf", VORNTAG_TAGMODE_TAG);
    p->SetItemValue("leaf", 0, "bottom &amp; end");
}

int Depth(CVornTag1* p) {
    int n = 0;
    while (p->GetItemCount() > 0) {
        p = p->Item(0u);
        ++n;
    }
    return n;
}

}  // namespace

TEST(RobustDepth, DeepTreeSurvivesEveryWholeTreeOperationOnASmallStack) {
    char szDir[] = "/tmp/vorntag-depth-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(szDir));
    const std::string strPath = std::string(szDir) + "/deep.tag";

    RunOnSmallStack([&] {
        TreeRoot root;
        BuildChain(root.get());
        CString strText;
        ASSERT_EQ(1, root->GetTagString(strText));
        const std::string strLeaf = "<leaf>bottom &amp; end</leaf>";
        ASSERT_NE(std::string::npos, strText.Str().find(strLeaf));
        EXPECT_EQ(0u, strText.Str().find("<d><d>"));

        // Without line ends the file grows by a constant per level (four blanks a line).
        root->SetCarigType(VORNTAG_CARIGTYPE_NONE);
        ASSERT_EQ(1, root->Write(strPath.c_str())) << root->GetVornErrorMessage();
        const std::string strFile = ReadFile(strPath);
        EXPECT_EQ(std::string::npos, strFile.find("\n"));
        EXPECT_NE(std::string::npos, strFile.find(strLeaf));
        EXPECT_LT(strFile.size(), strText.Str().size() + 8u * kDepth + 64);

        // A copy is the same tree: it renders to the same text.
        TreeRoot copy("x");
        copy->TagCopy(root.get(), 1);
        EXPECT_EQ(kDepth + 1, Depth(copy.get()));
        CString strCopy;
        ASSERT_EQ(1, copy->GetTagString(strCopy));
        EXPECT_TRUE(strCopy == strText);

        // Reading the file back stops at the reading limit and leaves no child behind.
        TreeRoot back;
        back->AddItem("old", VORNTAG_TAGMODE_TAG);
        EXPECT_EQ(0, back->Read(strPath.c_str()));
        EXPECT_STREQ("ETAG070", back->GetVornErrorCode());
        EXPECT_EQ(0u, back->GetItemCount());
        EXPECT_EQ(0, back->SetTagString(strText));
        EXPECT_STREQ("ETAG070", back->GetVornErrorCode());
        EXPECT_EQ(0u, back->GetItemCount());

        // Deleting the top of the chain releases the whole chain below it.
        EXPECT_EQ(1, copy->DeleteItem(0u));
        EXPECT_EQ(0u, copy->GetItemCount());
        EXPECT_EQ(1, CVornTagTree::CheckIndex(*copy.get()));
    });
    unlink(strPath.c_str());
    rmdir(szDir);
}

// With line ends every line is indented by four blanks per level, so the file of a tree n
// levels deep takes about 4 n^2 bytes (40 GB here). Under a file-size limit the write fails
// cleanly and the file it was to replace stays whole.
TEST(RobustDepth, DeepTreeWithLineEndsFailsCleanlyAtTheFileSizeLimit) {
    char szDir[] = "/tmp/vorntag-depth-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(szDir));
    const std::string strPath = std::string(szDir) + "/deep.tag";
    {
        std::ofstream out(strPath, std::ios::binary);
        out << "<old/>";
    }
    // The limit is set in a child, so that it cannot touch this process.
    int nFailed = RunInChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim = {8 << 20, 8 << 20};
        // Without the limit the write would fill the disk.
        if (setrlimit(RLIMIT_FSIZE, &lim) != 0) return 1;
        int nFailed = 0;
        TreeRoot root;
        BuildChain(root.get());
        root->SetCarigType(VORNTAG_CARIGTYPE_CRLF);
        if (root->Write(strPath.c_str()) != 0) nFailed |= 2;
        if (!strstr(root->GetVornErrorMessage(), strerror(EFBIG))) nFailed |= 4;
        if (ReadFile(strPath) != "<old/>") nFailed |= 8;
        return nFailed;
    });
    // 1: no limit; 2: the write succeeded; 4: no size message; 8: the old file changed.
    EXPECT_EQ(0, nFailed);
    EXPECT_EQ(0, system(("rm -rf '" + std::string(szDir) + "'").c_str()));
}
