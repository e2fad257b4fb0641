#include "StoreTest.h"

#include "TempFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace xuma::store::test {

void StoreTest::SetUp()
{
    char pattern[] = "/tmp/xuma-store-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    folder_ = root_ + "/data/";
    ASSERT_EQ(::mkdir(folder_.c_str(), 0777), 0);
}

void StoreTest::TearDown()
{
    for (const auto& frozen : frozen_)
        xuma::testing::makeWritable(frozen);
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

void StoreTest::put(const std::string& name, const std::string& content) const
{
    std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
    out << content;
    ASSERT_TRUE(out.good()) << path(name);
}

std::string StoreTest::contentOf(const std::string& name) const
{
    std::ifstream in(path(name), std::ios::binary);
    EXPECT_TRUE(in.good()) << "cannot read " << path(name);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool StoreTest::exists(const std::string& name) const
{
    struct stat info {};
    return ::lstat(path(name).c_str(), &info) == 0;
}

bool StoreTest::makeReadOnly(const std::string& fullPath)
{
    if (!xuma::testing::makeReadOnly(fullPath))
        return false;
    frozen_.push_back(fullPath);
    return true;
}

} // namespace xuma::store::test
