#include "UserDirectory.h"

#include "DataFolder.h"
#include "LineFile.h"
#include "LockedFile.h"
#include "Names.h"
#include "TestHooks.h"

namespace xuma::store {

namespace {

// A claim whose write the share reports as failed at close may or may not be in the file. The
// sign-in fails; if the name did land, it is taken back, so nobody stays listed for a slot
// that no instance polls.
void closeClaim(LockedFile& file, const std::string& folder, int slot, const std::string& name)
{
    try {
        file.close();
    } catch (const StoreError&) {
        try {
            signOut(folder, slot, name, Wait::none());
        } catch (const StoreError&) {
        }
        throw;
    }
}

} // namespace

Lines readDirectory(const std::string& folder, Wait wait)
{
    return readLines(userDirectoryPath(folder), wait);
}

void rewriteDirectory(const std::string& folder, Lines& seen, Wait wait)
{
    LockedFile file(userDirectoryPath(folder), LockedFile::Access::Modify, wait);
    seen = parseLines(file.readAll());
    testHooks::reachedBetweenReadAndWrite(file.path());
    file.replaceAll(formatLines(seen));
    file.close();
}

SignInResult signIn(const std::string& folder, const std::string& name, Wait wait)
{
    const std::string clean = cleanLine(name);
    LockedFile file(userDirectoryPath(folder), LockedFile::Access::Modify, wait);
    SignInResult result;
    result.directory = parseLines(file.readAll());
    testHooks::reachedBetweenReadAndWrite(file.path());
    // An empty name would read as a free slot to everyone, so it never signs in.
    if (clean.empty() || findName(result.directory, clean) >= 0) {
        result.refused = true;
        return result;
    }
    Lines claimed = result.directory;
    int slot = findName(claimed, "");
    if (slot < 0) {
        claimed.push_back(clean);
        slot = static_cast<int>(claimed.size()) - 1;
    } else {
        claimed[static_cast<std::size_t>(slot)] = clean;
    }
    // A directory that may only be read fails here, before any inbox is created or emptied.
    file.requireWritable();
    // The inbox comes first: a claim without an inbox would leave a name nobody can reach.
    writeLines(inboxPath(folder, slot), {}, wait);
    file.replaceAll(formatLines(claimed));
    closeClaim(file, folder, slot, clean);
    result.slot = slot;
    result.directory = std::move(claimed);
    return result;
}

Lines signOut(const std::string& folder, int slot, const std::string& name, Wait wait)
{
    LockedFile file(userDirectoryPath(folder), LockedFile::Access::Modify, wait);
    Lines lines = parseLines(file.readAll());
    testHooks::reachedBetweenReadAndWrite(file.path());
    // After a reset elsewhere the slot may be gone or belong to someone else by now.
    if (slot >= 0 && static_cast<std::size_t>(slot) < lines.size()
        && sameName(lines[static_cast<std::size_t>(slot)], cleanLine(name)))
        lines[static_cast<std::size_t>(slot)].clear();
    file.replaceAll(formatLines(lines));
    file.close();
    return lines;
}

void resetDirectory(const std::string& folder, Wait wait)
{
    LockedFile file(userDirectoryPath(folder), LockedFile::Access::Create, wait);
    file.replaceAll("");
    file.close();
}

} // namespace xuma::store
