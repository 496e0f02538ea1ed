// Files are written through the library's safe save: standard output named as a file, links
// and new files behave as Write does, and no temporary file is left.
#include <gtest/gtest.h>

#include <cerrno>
#include <unistd.h>

#include <vorntag/VornSave.h>

#include "ToolRunner.h"

namespace {

// Checks what saving does to the target's place in the file system: output sent to a redirected
// standard output, a write through a link to a file, and one through a link whose target does not
// exist yet. SetUp first probes VornSaveFile and skips the tests where it reports ENOSYS.
class ToolSave : public CToolTest {
  protected:
    void SetUp() override {
        char szError[64];
        // errno is cleared so that a value left by an earlier call cannot be mistaken for the
        // probe's result.
        errno = 0;
        if (!VornSaveFile("", "", 0, szError, sizeof szError) && errno == ENOSYS)
            GTEST_SKIP() << "VornSaveFile is not built yet";
    }
};

}  // namespace

// The log already has a line, so a save that truncated or replaced the redirected file would lose
// it.
TEST_F(ToolSave, DevStdoutAppendsToWhatStandardOutputIsRedirectedTo) {
    Copy("settings.utf8.tag", "s.tag");
    Put("log.txt", "earlier line\n");
    SToolRun run;
    run.strStdoutFile = m_scratch.File("log.txt");
    const SToolResult r = RunWith(run, {"fmt", "s.tag", "-o", "/dev/stdout"});
    EXPECT_EQ(0, r.nExit) << r.strErr;
    EXPECT_EQ("earlier line\n" + Fixture("settings.utf8.tag"), Bytes("log.txt"));
    EXPECT_EQ((std::vector<std::string>{"log.txt", "s.tag"}), Files());
}

TEST_F(ToolSave, ALinkIsFollowedAndStaysALink) {
    Copy("settings.utf8.tag", "real.tag");
    ASSERT_EQ(0, symlink("real.tag", m_scratch.File("link.tag").c_str()));
    ASSERT_EQ(0, symlink("new.tag", m_scratch.File("dangling.tag").c_str()));
    ASSERT_EQ(0, Run({"set", "link.tag", "settings/user/app", "x"}).nExit);
    EXPECT_EQ("x\n", Run({"get", "real.tag", "settings/user/app"}).strOut);
    char szTarget[64] = {};
    // readlink adds no terminating zero, so the buffer starts zeroed and its last byte is held
    // back. The call fails on a regular file, which would show that the save had replaced the
    // link.
    ASSERT_GT(readlink(m_scratch.File("link.tag").c_str(), szTarget, sizeof szTarget - 1), 0);
    EXPECT_EQ(std::string("real.tag"), szTarget);
    const SToolResult dangling = Run({"fmt", "real.tag", "-o", "dangling.tag"});
    EXPECT_EQ(0, dangling.nExit) << dangling.strErr;
    // Writing through the dangling link creates the file it points to.
    EXPECT_EQ(Bytes("real.tag"), Bytes("new.tag"));
    EXPECT_EQ((std::vector<std::string>{"dangling.tag", "link.tag", "new.tag", "real.tag"}),
              Files());
    EXPECT_TRUE(TempFiles().empty());
}
