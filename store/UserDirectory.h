#pragma once
// The user directory "-1": line i is slot i, a name holds the slot, an empty line is free.
// Every read-modify-write here holds the exclusive lock from its read to its write, so no
// change of another instance is overwritten and no slot is claimed twice.
#include "Lines.h"
#include "Wait.h"

#include <string>

namespace xuma::store {

Lines readDirectory(const std::string& folder, Wait wait);

// Start-up: reads the directory and writes it back in its proper form. `seen` receives the
// lines as soon as they are read, so a caller keeps them when only the write fails.
void rewriteDirectory(const std::string& folder, Lines& seen, Wait wait);

struct SignInResult {
    bool refused = false;  // the name is listed already, or empty
    int slot = -1;         // the claimed slot
    Lines directory;       // the directory as read, with the name in place when claimed
};

// Claims the first free slot for the name, or adds a new last line, and creates that slot's
// inbox empty, all under one lock of the directory: the claim is written only once the inbox
// exists. The name is cleaned of line breaks first. `seen` receives the directory as read.
SignInResult signIn(const std::string& folder, const std::string& name, Wait wait);

// Blanks the slot's line if it still holds the name; a slot past the end or below 0 leaves
// the directory as it is. The directory is written back in every case and returned.
Lines signOut(const std::string& folder, int slot, const std::string& name, Wait wait);

// Empties the whole directory, creating the file when it is missing.
void resetDirectory(const std::string& folder, Wait wait);

} // namespace xuma::store
