/*
 * Changes the inboxes and the user directory by reading a whole file, editing its lines in memory
 * and writing the whole file back. The opening, reading and writing sit in readAll and writeAll;
 * the other functions add the meaning of the lines. A slot number ties the two kinds of file
 * together: it is the index of a name in the directory and selects the inbox. Nothing is kept
 * between calls, and a file that cannot be opened ends the step with an exception, which the
 * stress run counts and retries.
 */
#include "PlainFiles.h"

#include "store/DataFolder.h"
#include "store/Names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace xuma::bench::plain {

std::string readAll(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("Cannot open file " + path);
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // A signal may interrupt the call before any byte arrives; that is no end of file, so the
        // read is repeated.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return bytes;
}

void writeAll(const std::string& path, const std::string& bytes)
{
    // O_TRUNC empties the file at the open, before the first byte is written.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        throw std::runtime_error("Cannot create file " + path);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            ::close(fd);
            throw std::runtime_error("Cannot create file " + path);
        }
        // A write may take fewer bytes than offered, so the loop goes on from where it stopped.
        done += static_cast<std::size_t>(put);
    }
    ::close(fd);
}

void appendRecord(const std::string& folder, int slot, const std::string& sender, const std::string& payload)
{
    const std::string path = store::inboxPath(folder, slot);
    store::Lines lines = store::parseLines(readAll(path));
    // One record is two lines, so both are added before the file is written.
    lines.push_back(store::cleanLine(sender));
    lines.push_back(store::cleanLine(payload));
    writeAll(path, store::formatLines(lines));
}

store::Lines drainInbox(const std::string& folder, int slot)
{
    const std::string path = store::inboxPath(folder, slot);
    store::Lines lines = store::parseLines(readAll(path));
    writeAll(path, "");
    return lines;
}

int signIn(const std::string& folder, const std::string& name)
{
    const std::string path = store::userDirectoryPath(folder);
    store::Lines lines = store::parseLines(readAll(path));
    if (store::findName(lines, name) >= 0)
        return -1;
    // An empty line is a free slot and is used before the file grows. With U0, an empty line and
    // U2 listed, U3 gets slot 1; with no free line it would get slot 3 at the end.
    int slot = store::findName(lines, "");
    if (slot < 0) {
        lines.push_back(name);
        slot = static_cast<int>(lines.size()) - 1;
    } else {
        lines[static_cast<std::size_t>(slot)] = name;
    }
    // The inbox is emptied before the name is listed, so a new owner does not start with the
    // records of the slot's previous one.
    writeAll(store::inboxPath(folder, slot), "");
    writeAll(path, store::formatLines(lines));
    return slot;
}

void signOut(const std::string& folder, int slot, const std::string& name)
{
    const std::string path = store::userDirectoryPath(folder);
    store::Lines lines = store::parseLines(readAll(path));
    // Clears the line only while it still carries this name, so a slot taken over by somebody else
    // is left alone. The line is emptied and not removed, because removing it would shift every
    // later slot.
    if (slot >= 0 && static_cast<std::size_t>(slot) < lines.size() &&
        store::sameName(lines[static_cast<std::size_t>(slot)], name))
        lines[static_cast<std::size_t>(slot)].clear();
    writeAll(path, store::formatLines(lines));
}

}  // namespace xuma::bench::plain
