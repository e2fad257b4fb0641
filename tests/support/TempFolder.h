#pragma once
// A fresh folder for one test, with helpers to write and read files byte for byte.
#include <string>

namespace xuma::testing {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }  // ends in '/'

private:
    std::string path_;
};

std::string readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::string& bytes);
bool exists(const std::string& path);

// Makes a file unchangeable even for root, who ignores permission bits. Returns false where the
// file system does not support it; the test should then be skipped.
bool setImmutable(const std::string& path, bool on);

// Holds the protocol lock of a file from a separate open file description, as another
// instance would.
class HeldLock {
public:
    explicit HeldLock(const std::string& path);
    ~HeldLock();
    void release();

private:
    int fd_ = -1;
};

} // namespace xuma::testing
