// A fixture that gives each test a fresh folder of its own and removes it afterwards.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

class TempDirTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string strTemplate = ::testing::TempDir() + "vorntag_test_XXXXXX";
        std::vector<char> buf(strTemplate.begin(), strTemplate.end());
        buf.push_back('\0');
        ASSERT_NE(nullptr, mkdtemp(buf.data()));
        m_strDir = buf.data();
    }
    void TearDown() override {
        if (!m_strDir.empty()) std::filesystem::remove_all(m_strDir);
    }
    std::string Path(const std::string& strName) const { return m_strDir + "/" + strName; }

    std::string m_strDir;
};
