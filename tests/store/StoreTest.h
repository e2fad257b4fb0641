#pragma once
// A fresh data folder on the real file system for every test, and the few file tools the store
// tests share.
#include "store/StoreError.h"

#include <gtest/gtest.h>

#include <string>

namespace xuma::store::test {

// Bytes from a literal that may hold NUL: bytes("AB\0CD").
template <std::size_t N>
std::string bytes(const char (&literal)[N])
{
    return std::string(literal, N - 1);
}

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Full path of a file in the data folder.
    std::string path(const std::string& name) const { return folder_ + name; }
    void put(const std::string& name, const std::string& content) const;
    std::string contentOf(const std::string& name) const;
    bool exists(const std::string& name) const;

    // Makes a file or folder unwritable, also for root (immutable flag); false when this file
    // system or user cannot, and the test should be skipped. Undone when the test ends.
    bool makeReadOnly(const std::string& fullPath);

    std::string root_;    // the temporary folder, removed after the test
    std::string folder_;  // root_/data/, ending in the separator
};

// Runs the call and returns the StoreError it throws; fails the test when it throws none.
template <typename Call>
StoreError storeErrorOf(Call call)
{
    try {
        call();
    } catch (const StoreError& error) {
        return error;
    }
    ADD_FAILURE() << "no StoreError thrown";
    return StoreError(StoreError::Kind::Open, "<none>");
}

}  // namespace xuma::store::test
