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

// Makes a file or folder unwritable, also for root, who ignores permission bits: the immutable
// flag where the file system has it, else plain permissions for a user bound by them. False when
// neither works; the test should then be skipped. TempFolder undoes it before cleaning up.
bool makeReadOnly(const std::string& path);
void makeWritable(const std::string& path);

// Holds the protocol lock of a file from a separate open file description, as another
// instance would: exclusive as a writer holds it, or shared as a reader does.
class HeldLock {
public:
    enum class Kind {
        Exclusive,
        Shared
    };
    explicit HeldLock(const std::string& path, Kind kind = Kind::Exclusive);
    ~HeldLock();
    void release();

private:
    int fd_ = -1;
};

}  // namespace xuma::testing
