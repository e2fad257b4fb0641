#pragma once
// A tmpfs of a given size mounted on a folder of a test's own, for a disk that fills up: only
// where the test may mount (root on Linux). Unmounted when it goes.
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace xuma::testing {

class SmallDisk {
public:
    // `size` as tmpfs takes it: "64k", "1m".
    SmallDisk(const std::string& folder, const char* size) : folder_(folder)
    {
        ::mkdir(folder_.c_str(), 0777);
        const std::string options = std::string("size=") + size + ",mode=0777";
        if (::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0)
            mounted_ = true;
        else
            refused_ = std::string("cannot mount a small tmpfs here (") + std::strerror(errno) + "): needs root";
    }
    ~SmallDisk()
    {
        if (mounted_ && ::umount2(folder_.c_str(), 0) != 0)
            ::umount2(folder_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // Empty once mounted; else why not, for the test's skip.
    const std::string& refused() const { return refused_; }
    const std::string& path() const { return folder_; }

private:
    std::string folder_;
    bool mounted_ = false;
    std::string refused_;
};

}  // namespace xuma::testing
