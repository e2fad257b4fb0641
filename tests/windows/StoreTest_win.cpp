// The store tests' fixture for the Windows build: a fresh data folder under the temporary folder,
// with Windows paths (back slashes) as the program builds them beside xuma.exe.
#include "StoreTest.h"

#include "TempFolder.h"

#include <filesystem>
#include <memory>

namespace xuma::store::test {

namespace {
std::unique_ptr<xuma::testing::TempFolder> current;
}

void StoreTest::SetUp()
{
    current = std::make_unique<xuma::testing::TempFolder>();
    root_ = current->path();
    root_.pop_back();
    folder_ = root_ + "\\data\\";
    const std::string data = folder_.substr(0, folder_.size() - 1);
    ASSERT_TRUE(std::filesystem::create_directory(std::filesystem::path(std::u8string(data.begin(), data.end()))));
}

void StoreTest::TearDown()
{
    for (const auto& frozen : frozen_)
        xuma::testing::makeWritable(frozen);
    current.reset();
}

void StoreTest::put(const std::string& name, const std::string& content) const
{
    ASSERT_NO_THROW(xuma::testing::writeBytes(path(name), content)) << path(name);
}

std::string StoreTest::contentOf(const std::string& name) const
{
    EXPECT_TRUE(xuma::testing::exists(path(name))) << "cannot read " << path(name);
    return xuma::testing::readBytes(path(name));
}

bool StoreTest::exists(const std::string& name) const
{
    return xuma::testing::exists(path(name));
}

bool StoreTest::makeReadOnly(const std::string& fullPath)
{
    if (!xuma::testing::makeReadOnly(fullPath))
        return false;
    frozen_.push_back(fullPath);
    return true;
}

} // namespace xuma::store::test
