// xuma-share-sim: one workstation's view of a network share, for tests and benches.
//
// It mounts a passthrough of a backing folder (the "server") at a mount point. Every mount is its
// own process, so several of them on one backing folder behave like several workstations on one
// share: a write through one mount raises no change notice on another, every request can be made
// to cost a round trip, and byte-range locks live on the backing file, where they exclude
// each other across mounts as a server's would.
//
//   xuma-share-sim BACKING MOUNTPOINT [--delay-us N] [--attr-cache-ms N] [--max-threads N]
//                  [--control SOCKET]
//   xuma-share-sim ask SOCKET COMMAND...      sends one command to a running mount, prints the answer
//   xuma-share-sim check                      whether a mount can be made here (exit status 0), or why not
//
// The control socket takes one command per connection and answers, then closes:
//   ping                      "ok" (the socket only answers once the mount is up)
//   counters                  one "kind count" line per kind of request, then "total N"
//   reset                     counters back to zero
//   delay US                  every request from now on costs US microseconds
//   outage eio|hang MS        for MS milliseconds every request fails with EIO, or waits it out
//   restart                   the server forgets every lock taken through this mount
//
// --attr-cache-ms plays a client's attribute cache: NFS keeps attributes up to a minute (acregmax),
// a Windows SMB client ten seconds, cifs one (actimeo). A stat by name within that time is answered
// by the client alone; an open always reaches the server and makes the client ask again for the
// attributes (close-to-open); reads and writes always reach the server.
//
// Limits worth knowing when reading its figures: the high-level FUSE layer turns a lookup into a
// getattr, so both count as getattr; it answers F_GETLK from its own list of locks before asking
// here, so a getlk is only counted when that list has no conflict; and locks follow open file
// descriptions (OFD semantics) whatever kind the client asked for.
#define FUSE_USE_VERSION 314
#include <fuse3/fuse.h>
#include <fuse3/fuse_lowlevel.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The kinds of request counted. The names are what the control socket reports.
enum Kind {
    Getattr,
    Opendir,
    Readdir,
    Releasedir,
    Open,
    Create,
    Read,
    Write,
    Flush,
    Release,
    Fsync,
    Truncate,
    Setlk,
    Getlk,
    Unlink,
    Rename,
    Mkdir,
    Rmdir,
    Chmod,
    Chown,
    Utimens,
    Statfs,
    Access,
    KindCount
};
constexpr std::array<const char*, KindCount> kKindNames{
    "getattr", "opendir", "readdir", "releasedir", "open",    "create", "read",   "write",
    "flush",   "release", "fsync",   "truncate",   "setlk",   "getlk",  "unlink", "rename",
    "mkdir",   "rmdir",   "chmod",   "chown",      "utimens", "statfs", "access"};

enum class Outage {
    None,
    Eio,
    Hang
};

// An open file: a descriptor of the backing file opened for this one client open file, with the
// client's flags. Its reads, writes and byte-range locks all go through it, and its own open file
// description is what makes the locks belong to this client file, as an OFD lock belongs to its
// file; the kernel has already checked the lock's type against the client's open mode.
// A lock request names the client's file by this handle and by an owner id. The owner id of an
// OFD lock is the address of the kernel's open file, which a new open may reuse before the old
// one's release has arrived here; the handle is never reused while it is open, so keyed by it no
// late release can drop a newer file's locks.
struct Handle {
    int fd = -1;
    bool locked = false;  // took or tried a lock since it opened or the last restart; guarded by State::handlesMutex
};

struct State {
    int root = -1;  // the backing folder
    double attrCacheSeconds = 0;
    std::atomic<long> delayUs{0};
    std::atomic<Outage> outage{Outage::None};
    std::atomic<Clock::rep> outageUntil{0};
    std::array<std::atomic<unsigned long long>, KindCount> counters{};

    std::mutex handlesMutex;
    std::set<Handle*> handles;
};

State state;

// What every request goes through first, as on a real share: it is counted, it costs the round
// trip, and while the server is out it fails or waits.
int arrive(Kind kind)
{
    state.counters[kind].fetch_add(1, std::memory_order_relaxed);
    if (const long us = state.delayUs.load())
        std::this_thread::sleep_for(std::chrono::microseconds(us));
    while (state.outage.load() != Outage::None && Clock::now().time_since_epoch().count() < state.outageUntil.load()) {
        if (state.outage.load() == Outage::Eio)
            return -EIO;
        // A hung server: the request stays in flight until it answers again, or the mount ends.
        fuse_context* context = fuse_get_context();
        if (context && context->fuse && fuse_session_exited(fuse_get_session(context->fuse)))
            return -EIO;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
}

// The backing path of a mount path, relative to the backing folder's descriptor.
std::string backing(const char* path)
{
    return path[1] == '\0' ? std::string(".") : std::string(path + 1);
}

int fail()
{
    return -errno;
}

Handle* handleOf(const fuse_file_info* fi)
{
    return reinterpret_cast<Handle*>(fi->fh);
}

void keep(fuse_file_info* fi, int fd)
{
    auto* handle = new Handle{fd};
    {
        std::lock_guard lock(state.handlesMutex);
        state.handles.insert(handle);
    }
    fi->fh = reinterpret_cast<uint64_t>(handle);
    // Without the cache every read reaches the server, as on a share without a client cache.
    // With it, data still comes from the server: only attributes and names are cached.
    fi->direct_io = 1;
    fi->keep_cache = 0;
}

void* init(fuse_conn_info*, fuse_config* config)
{
    config->use_ino = 1;
    // Attributes and names cached for the client cache's time, or not at all.
    config->attr_timeout = state.attrCacheSeconds;
    config->entry_timeout = state.attrCacheSeconds;
    config->negative_timeout = state.attrCacheSeconds;
    // An unlinked open file is gone at once: no hidden files appear in the backing folder.
    config->hard_remove = 1;
    config->nullpath_ok = 1;
    return nullptr;
}

int getattr(const char* path, struct stat* st, fuse_file_info* fi)
{
    if (int e = arrive(Getattr))
        return e;
    const int done =
        fi ? fstat(handleOf(fi)->fd, st) : fstatat(state.root, backing(path).c_str(), st, AT_SYMLINK_NOFOLLOW);
    return done == 0 ? 0 : fail();
}

int access(const char* path, int mask)
{
    if (int e = arrive(Access))
        return e;
    return faccessat(state.root, backing(path).c_str(), mask, 0) == 0 ? 0 : fail();
}

int opendir(const char* path, fuse_file_info* fi)
{
    if (int e = arrive(Opendir))
        return e;
    const int fd = openat(state.root, backing(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd < 0 ? nullptr : fdopendir(fd);
    if (!dir) {
        const int error = -errno;
        if (fd >= 0)
            close(fd);
        return error;
    }
    fi->fh = reinterpret_cast<uint64_t>(dir);
    return 0;
}

// The whole listing in one answer: the folders of a data folder are small.
int readdir(const char*, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info* fi, fuse_readdir_flags)
{
    if (int e = arrive(Readdir))
        return e;
    DIR* dir = reinterpret_cast<DIR*>(fi->fh);
    rewinddir(dir);
    while (dirent* entry = ::readdir(dir))
        fill(buffer, entry->d_name, nullptr, 0, fuse_fill_dir_flags{});
    return 0;
}

int releasedir(const char*, fuse_file_info* fi)
{
    const int status = arrive(Releasedir);
    closedir(reinterpret_cast<DIR*>(fi->fh));
    return status;
}

// Close-to-open, as an NFS client keeps it (and an SMB client, whose open answers with the file's
// attributes): an open asks the server, so what the client knew of the file's attributes is
// forgotten and the next look at them through any name or descriptor asks again. A stat by name
// alone is answered from the cache for its whole time.
void openAsksTheServer(const char* path)
{
    if (state.attrCacheSeconds <= 0)
        return;
    if (fuse_context* context = fuse_get_context(); context && context->fuse)
        fuse_invalidate_path(context->fuse, path);
}

int open(const char* path, fuse_file_info* fi)
{
    if (int e = arrive(Open))
        return e;
    const int fd = openat(state.root, backing(path).c_str(), (fi->flags & ~O_NOFOLLOW) | O_CLOEXEC);
    if (fd < 0)
        return fail();
    keep(fi, fd);
    openAsksTheServer(path);
    return 0;
}

int create(const char* path, mode_t mode, fuse_file_info* fi)
{
    if (int e = arrive(Create))
        return e;
    const int fd = openat(state.root, backing(path).c_str(), fi->flags | O_CREAT | O_CLOEXEC, mode);
    if (fd < 0)
        return fail();
    keep(fi, fd);
    openAsksTheServer(path);
    return 0;
}

int read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* fi)
{
    if (int e = arrive(Read))
        return e;
    const ssize_t n = pread(handleOf(fi)->fd, buffer, size, offset);
    return n < 0 ? fail() : static_cast<int>(n);
}

int write(const char*, const char* buffer, size_t size, off_t offset, fuse_file_info* fi)
{
    if (int e = arrive(Write))
        return e;
    const ssize_t n = pwrite(handleOf(fi)->fd, buffer, size, offset);
    return n < 0 ? fail() : static_cast<int>(n);
}

int truncate(const char* path, off_t size, fuse_file_info* fi)
{
    if (int e = arrive(Truncate))
        return e;
    if (fi)
        return ftruncate(handleOf(fi)->fd, size) == 0 ? 0 : fail();
    const int fd = openat(state.root, backing(path).c_str(), O_WRONLY);
    if (fd < 0)
        return fail();
    const int done = ftruncate(fd, size);
    const int error = errno;
    close(fd);
    return done == 0 ? 0 : -error;
}

int flush(const char*, fuse_file_info*)
{
    return arrive(Flush);
}

int fsync(const char*, int dataOnly, fuse_file_info* fi)
{
    if (int e = arrive(Fsync))
        return e;
    const int fd = handleOf(fi)->fd;
    return (dataOnly ? fdatasync(fd) : ::fsync(fd)) == 0 ? 0 : fail();
}

// The kernel sends no unlock for an OFD lock when its file is closed: the lock ends with the
// release of the open file, which is where its descriptor closes. So a killed client's locks
// go away once the kernel has released its files, as a server drops a dead client's locks.
// The release comes in the background, after the client's close has returned: a lock closed
// without an unlock stays a moment longer than on a local disk (the program unlocks first).
int release(const char*, fuse_file_info* fi)
{
    const int status = arrive(Release);
    Handle* handle = handleOf(fi);
    {
        std::lock_guard lock(state.handlesMutex);
        state.handles.erase(handle);
    }
    close(handle->fd);
    delete handle;
    return status;
}

int lock(const char*, fuse_file_info* fi, int command, struct flock* range)
{
    // libfuse's own flush drops the caller's POSIX locks with a whole-file unlock. It is no
    // request of the client's and no round trip; OFD locks must survive it.
    if (range->l_type == F_UNLCK && range->l_start == 0 && range->l_len == 0 && command != F_GETLK)
        return 0;
    if (int e = arrive(command == F_GETLK ? Getlk : Setlk))
        return e;
    Handle* handle = handleOf(fi);
    {
        std::lock_guard lock(state.handlesMutex);
        handle->locked = true;
    }
    range->l_pid = 0;  // required by OFD locks
    const int ofdCommand = command == F_GETLK ? F_OFD_GETLK : command == F_SETLKW ? F_OFD_SETLKW : F_OFD_SETLK;
    return fcntl(handle->fd, ofdCommand, range) == 0 ? 0 : fail();
}

// A restart of the server: every lock it held for this workstation is gone. The clients are not
// told; their files stay open. The number of open files that had taken or tried a lock.
int forgetLocks()
{
    std::lock_guard lock(state.handlesMutex);
    int dropped = 0;
    for (Handle* handle : state.handles) {
        if (handle->locked) {
            struct flock everything {};
            everything.l_type = F_UNLCK;
            everything.l_whence = SEEK_SET;
            fcntl(handle->fd, F_OFD_SETLK, &everything);
            handle->locked = false;
            ++dropped;
        }
    }
    return dropped;
}

int unlink(const char* path)
{
    if (int e = arrive(Unlink))
        return e;
    return unlinkat(state.root, backing(path).c_str(), 0) == 0 ? 0 : fail();
}

int mkdir(const char* path, mode_t mode)
{
    if (int e = arrive(Mkdir))
        return e;
    return mkdirat(state.root, backing(path).c_str(), mode) == 0 ? 0 : fail();
}

int rmdir(const char* path)
{
    if (int e = arrive(Rmdir))
        return e;
    return unlinkat(state.root, backing(path).c_str(), AT_REMOVEDIR) == 0 ? 0 : fail();
}

int rename(const char* from, const char* to, unsigned int flags)
{
    if (int e = arrive(Rename))
        return e;
    return renameat2(state.root, backing(from).c_str(), state.root, backing(to).c_str(), flags) == 0 ? 0 : fail();
}

int chmod(const char* path, mode_t mode, fuse_file_info* fi)
{
    if (int e = arrive(Chmod))
        return e;
    const int done = fi ? fchmod(handleOf(fi)->fd, mode) : fchmodat(state.root, backing(path).c_str(), mode, 0);
    return done == 0 ? 0 : fail();
}

int chown(const char* path, uid_t uid, gid_t gid, fuse_file_info* fi)
{
    if (int e = arrive(Chown))
        return e;
    const int done = fi ? fchown(handleOf(fi)->fd, uid, gid)
                        : fchownat(state.root, backing(path).c_str(), uid, gid, AT_SYMLINK_NOFOLLOW);
    return done == 0 ? 0 : fail();
}

int utimens(const char* path, const timespec times[2], fuse_file_info* fi)
{
    if (int e = arrive(Utimens))
        return e;
    const int done = fi ? futimens(handleOf(fi)->fd, times)
                        : utimensat(state.root, backing(path).c_str(), times, AT_SYMLINK_NOFOLLOW);
    return done == 0 ? 0 : fail();
}

int statfs(const char*, struct statvfs* st)
{
    if (int e = arrive(Statfs))
        return e;
    return fstatvfs(state.root, st) == 0 ? 0 : fail();
}

fuse_operations operations()
{
    fuse_operations ops{};
    ops.init = init;
    ops.getattr = getattr;
    ops.access = access;
    ops.opendir = opendir;
    ops.readdir = readdir;
    ops.releasedir = releasedir;
    ops.open = open;
    ops.create = create;
    ops.read = read;
    ops.write = write;
    ops.truncate = truncate;
    ops.flush = flush;
    ops.fsync = fsync;
    ops.release = release;
    ops.lock = lock;
    ops.unlink = unlink;
    ops.mkdir = mkdir;
    ops.rmdir = rmdir;
    ops.rename = rename;
    ops.chmod = chmod;
    ops.chown = chown;
    ops.utimens = utimens;
    ops.statfs = statfs;
    return ops;
}

// ---- The control socket ----

std::string counters()
{
    std::ostringstream out;
    unsigned long long total = 0;
    for (int kind = 0; kind < KindCount; ++kind) {
        const unsigned long long n = state.counters[kind].load();
        total += n;
        out << kKindNames[kind] << ' ' << n << '\n';
    }
    out << "total " << total << '\n';
    return out.str();
}

std::string command(const std::string& line)
{
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    if (verb == "ping")
        return "ok\n";
    if (verb == "counters")
        return counters();
    if (verb == "reset") {
        for (auto& counter : state.counters)
            counter.store(0);
        return "ok\n";
    }
    if (verb == "delay") {
        long us = -1;
        if (in >> us && us >= 0) {
            state.delayUs.store(us);
            return "ok\n";
        }
    }
    if (verb == "outage") {
        std::string kind;
        long ms = -1;
        if (in >> kind >> ms && ms >= 0 && (kind == "eio" || kind == "hang")) {
            // The end first, so that no request sees the new kind with the old end.
            state.outageUntil.store((Clock::now() + std::chrono::milliseconds(ms)).time_since_epoch().count());
            state.outage.store(kind == "eio" ? Outage::Eio : Outage::Hang);
            return "ok\n";
        }
    }
    if (verb == "restart")
        return "ok " + std::to_string(forgetLocks()) + "\n";
    return "error: unknown command: " + line + "\n";
}

void serve(int listener)
{
    for (;;) {
        const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        std::string line;
        char c;
        while (::read(client, &c, 1) == 1 && c != '\n')
            line += c;
        const std::string answer = command(line);
        for (std::size_t sent = 0; sent < answer.size();) {
            const ssize_t n = ::write(client, answer.data() + sent, answer.size() - sent);
            if (n <= 0)
                break;
            sent += static_cast<std::size_t>(n);
        }
        close(client);
    }
}

int listenOn(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    ::unlink(path.c_str());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    return fd;
}

// The client side, for a shell: one command, its answer on standard output.
int ask(int argc, char** argv)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = argv[2];
    std::string line;
    for (int i = 3; i < argc; ++i)
        line += std::string(i > 3 ? " " : "") + argv[i];
    line += '\n';
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (path.size() >= sizeof address.sun_path || fd < 0)
        return 1;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        std::perror(path.c_str());
        return 1;
    }
    std::string answer;
    char buffer[512];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        answer.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    std::fputs(answer.c_str(), stdout);
    return answer.rfind("error", 0) == 0 ? 1 : 0;
}

// ---- Start ----

struct Options {
    std::string backing;
    std::string mountPoint;
    std::string control;
    long delayUs = 0;
    long attrCacheMs = 0;
    int maxThreads = 10;  // libfuse's default: the requests a mount has in flight at most
};

fuse* newMount(const fuse_operations& ops)
{
    // No default_permissions: the backing folder decides, as the server would. The mount's
    // own file system name says what it is in the mount table.
    char program[] = "xuma-share-sim";
    char o[] = "-o";
    char mountOptions[] = "fsname=xuma-share-sim,subtype=xuma-share-sim";
    char* fuseArgv[] = {program, o, mountOptions, nullptr};
    fuse_args args = FUSE_ARGS_INIT(3, fuseArgv);
    return fuse_new(&args, &ops, sizeof ops, nullptr);
}

// A trial mount that serves nothing, so that scripts can tell whether the share tests can run
// here (a container may have /dev/fuse and still refuse to mount); libfuse says why not.
int check()
{
    char mountPoint[] = "/tmp/xuma-share-check-XXXXXX";
    if (!mkdtemp(mountPoint)) {
        std::fprintf(stderr, "no temporary folder for a trial mount\n");
        return 1;
    }
    const fuse_operations ops{};
    fuse* fs = newMount(ops);
    const bool mounted = fs && fuse_mount(fs, mountPoint) == 0;
    if (mounted)
        fuse_unmount(fs);
    if (fs)
        fuse_destroy(fs);
    ::rmdir(mountPoint);
    return mounted ? 0 : 1;
}

int usage()
{
    std::fprintf(
        stderr,
        "usage: xuma-share-sim BACKING MOUNTPOINT [--delay-us N] [--attr-cache-ms N] [--max-threads N] [--control SOCKET]\n"
        "       xuma-share-sim ask SOCKET counters|reset|delay US|outage eio|hang MS|restart\n"
        "       xuma-share-sim check\n");
    return 2;
}

bool parse(int argc, char** argv, Options& options)
{
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--delay-us" && hasValue)
            options.delayUs = std::atol(argv[++i]);
        else if (arg == "--attr-cache-ms" && hasValue)
            options.attrCacheMs = std::atol(argv[++i]);
        else if (arg == "--max-threads" && hasValue)
            options.maxThreads = std::atoi(argv[++i]);
        else if (arg == "--control" && hasValue)
            options.control = argv[++i];
        else if (!arg.empty() && arg[0] != '-')
            positional.push_back(arg);
        else
            return false;
    }
    if (positional.size() != 2 || options.delayUs < 0 || options.attrCacheMs < 0 || options.maxThreads < 1)
        return false;
    options.backing = positional[0];
    options.mountPoint = positional[1];
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "ask") == 0)
        return ask(argc, argv);
    if (argc == 2 && std::strcmp(argv[1], "check") == 0)
        return check();
    Options options;
    if (!parse(argc, argv, options))
        return usage();
    state.root = ::open(options.backing.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (state.root < 0) {
        std::perror(options.backing.c_str());
        return 1;
    }
    state.delayUs = options.delayUs;
    state.attrCacheSeconds = options.attrCacheMs / 1000.0;

    const fuse_operations ops = operations();
    fuse* fs = newMount(ops);
    if (!fs)
        return 1;
    if (fuse_mount(fs, options.mountPoint.c_str()) != 0) {
        fuse_destroy(fs);
        return 1;
    }
    fuse_session* session = fuse_get_session(fs);
    fuse_set_signal_handlers(session);

    // The socket only exists once the mount is up, so an answer to "ping" means it is.
    if (!options.control.empty()) {
        const int listener = listenOn(options.control);
        if (listener < 0) {
            std::perror(options.control.c_str());
            fuse_unmount(fs);
            fuse_destroy(fs);
            return 1;
        }
        std::thread(serve, listener).detach();
    }

    fuse_loop_config* loop = fuse_loop_cfg_create();
    fuse_loop_cfg_set_max_threads(loop, static_cast<unsigned>(options.maxThreads));
    const int status = fuse_loop_mt(fs, loop);
    fuse_loop_cfg_destroy(loop);
    fuse_remove_signal_handlers(session);
    fuse_unmount(fs);
    fuse_destroy(fs);
    if (!options.control.empty())
        ::unlink(options.control.c_str());
    return status == 0 ? 0 : 1;
}
