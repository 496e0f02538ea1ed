// A tree far deeper than any stack takes as recursion goes through every whole-tree operation
// on a thread with a small stack: rendering and writing (which refuse it, as reading would),
// copying, reading such text (which the reading limit refuses cleanly) and release.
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
#include "frame/CodePage.h"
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
    { std::ofstream(strPath, std::ios::binary) << "<old/>"; }

    RunOnSmallStack([&] {
        TreeRoot root;
        BuildChain(root.get());
        // Nothing deeper than the reader takes is written; the refusal walks no recursion.
        const std::string strTooDeep =
            vorn::Utf8ToSystem("タグの階層が深すぎます。タグ名 = ").Str() + "d";
        CString strText("junk");
        EXPECT_EQ(0, root->GetTagString(strText));
        EXPECT_TRUE(strText.IsEmpty());
        EXPECT_EQ(strTooDeep, root->GetVornErrorMessage());
        root->SetCarigType(VORNTAG_CARIGTYPE_NONE);
        EXPECT_EQ(0, root->Write(strPath.c_str()));
        EXPECT_EQ(strTooDeep, root->GetVornErrorMessage());
        EXPECT_EQ("<old/>", ReadFile(strPath));

        // A copy is the same tree.
        TreeRoot copy("x");
        copy->TagCopy(root.get(), 1);
        EXPECT_EQ(kDepth + 1, Depth(copy.get()));

        // Text that deep stops at the reading limit and leaves no child behind.
        std::string strDeep;
        for (int i = 0; i < kDepth; ++i) strDeep += "<d>";
        strDeep += "<leaf>bottom &amp; end</leaf>";
        for (int i = 0; i < kDepth; ++i) strDeep += "</d>";
        TreeRoot back;
        back->AddItem("old", VORNTAG_TAGMODE_TAG);
        EXPECT_EQ(0, back->SetTagString(strDeep.c_str()));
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
// levels deep would take about 4 n^2 bytes (40 GB here). It is refused before the file is
// touched; the file-size limit only keeps a fault from filling the disk.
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
        if (!strstr(root->GetVornErrorMessage(),
                    vorn::Utf8ToSystem("タグの階層が深すぎます。").GetString()))
            nFailed |= 4;
        if (ReadFile(strPath) != "<old/>") nFailed |= 8;
        return nFailed;
    });
    // 1: no limit; 2: the write succeeded; 4: not the depth message; 8: the old file changed.
    EXPECT_EQ(0, nFailed);
    EXPECT_EQ(0, system(("rm -rf '" + std::string(szDir) + "'").c_str()));
}
