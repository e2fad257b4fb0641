// The store tests' fixture on both systems: the data folder inside the test's own temporary
// folder, which undoes makeReadOnly when it is removed. On Windows the paths have back slashes,
// as the program builds them beside xuma.exe.
#include "StoreTest.h"

#include "TempFolder.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <memory>

namespace xuma::store::test {

namespace {
#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

std::unique_ptr<xuma::testing::TempFolder> current;
}  // namespace

void StoreTest::SetUp()
{
    current = std::make_unique<xuma::testing::TempFolder>();
    root_ = current->path();
    root_.pop_back();
    folder_ = root_ + kSeparator + "data" + kSeparator;
    const std::string data = folder_.substr(0, folder_.size() - 1);
    ASSERT_TRUE(std::filesystem::create_directory(std::filesystem::path(std::u8string(data.begin(), data.end()))));
}

void StoreTest::TearDown()
{
    current.reset();
}

void StoreTest::put(const std::string& name, const std::string& content) const
{
    ASSERT_NO_THROW(xuma::testing::writeBytes(path(name), content)) << path(name);
}

std::string StoreTest::contentOf(const std::string& name) const
{
    EXPECT_TRUE(exists(name)) << "cannot read " << path(name);
    return xuma::testing::readBytes(path(name));
}

bool StoreTest::exists(const std::string& name) const
{
#ifdef _WIN32
    return xuma::testing::exists(path(name));
#else
    struct stat info {};  // a link counts, wherever it points
    return ::lstat(path(name).c_str(), &info) == 0;
#endif
}

bool StoreTest::makeReadOnly(const std::string& fullPath)
{
    return xuma::testing::makeReadOnly(fullPath);
}

}  // namespace xuma::store::test
