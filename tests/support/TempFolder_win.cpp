// The tests' folder and file helpers (tests/support) for the Windows build, with the wide-character
// calls, so that the tests that run on both systems can run under wine and on Windows.
#include "TempFolder.h"

#include "Wide.h"
#include "store/LockedFile.h"

#include <windows.h>
#include <io.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace xuma::testing {

namespace {

std::string utf8(const std::wstring& text)
{
    std::string out(text.size() * 4, '\0');
    out.resize(
        static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                                                     static_cast<int>(out.size()), nullptr, nullptr)));
    return out;
}

std::filesystem::path fsPath(const std::string& path)
{
    return std::filesystem::path(wide(path));
}

}  // namespace

TempFolder::TempFolder()
{
    static std::atomic<unsigned> counter{0};
    wchar_t temp[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    if (length == 0)
        throw std::runtime_error("no temporary folder");
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::wstring candidate = std::wstring(temp, length) + L"xuma-test-" +
                                       std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter++);
        if (CreateDirectoryW(candidate.c_str(), nullptr)) {
            path_ = utf8(candidate) + "\\";
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    const auto root = fsPath(path_);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root, ignored))
        SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    std::filesystem::remove_all(root, ignored);
}

std::string readBytes(const std::string& path)
{
    std::ifstream in(fsPath(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(fsPath(path), std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out.good())
        throw std::runtime_error("cannot write " + path);
}

bool exists(const std::string& path)
{
    return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The read-only attribute stops writes to a file; on a folder it means nothing to Windows, so a
// folder cannot be made unwritable here and such a test is skipped.
bool makeReadOnly(const std::string& path)
{
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    if (SetFileAttributesW(wide(path).c_str(), attributes | FILE_ATTRIBUTE_READONLY) == 0)
        return false;
    // Wine run as root maps the attribute to file modes that root writes through anyway.
    HANDLE writer =
        CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (writer == INVALID_HANDLE_VALUE)
        return true;
    CloseHandle(writer);
    makeWritable(path);
    return false;
}

void makeWritable(const std::string& path)
{
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        SetFileAttributesW(wide(path).c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
}

// The handle is kept as a C run-time descriptor, so the class reads the same on both systems.
HeldLock::HeldLock(const std::string& path, Kind kind)
{
    const bool exclusive = kind == Kind::Exclusive;
    HANDLE file = CreateFileW(wide(path).c_str(), exclusive ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    OVERLAPPED place{};
    place.Offset = static_cast<DWORD>(store::kLockOffset & 0xFFFFFFFFu);
    place.OffsetHigh = static_cast<DWORD>(store::kLockOffset >> 32);
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    if (file == INVALID_HANDLE_VALUE || !LockFileEx(file, flags, 0, 1, 0, &place)) {
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
        throw std::runtime_error("cannot hold the lock of " + path);
    }
    fd_ = _open_osfhandle(reinterpret_cast<intptr_t>(file), 0);
    if (fd_ < 0) {
        CloseHandle(file);
        throw std::runtime_error("cannot hold the lock of " + path);
    }
}

HeldLock::~HeldLock()
{
    release();
}

void HeldLock::release()
{
    if (fd_ >= 0)
        _close(fd_);  // closes the handle, and the system drops its locks with it
    fd_ = -1;
}

}  // namespace xuma::testing
