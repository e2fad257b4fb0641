#pragma once
// The shared-file steps as the first design did them: every read and every write is its own open,
// no lock is taken, and the file is free for others between the read and the write of a cycle.
// Only here, so the bench can show what the lock buys; the program never uses this.
#include "store/Lines.h"

#include <string>

namespace xuma::bench::plain {

// Throw std::runtime_error when the file cannot be opened or written.
std::string readAll(const std::string& path);
void writeAll(const std::string& path, const std::string& bytes);

// Read the inbox, append the record, write the whole text back.
void appendRecord(const std::string& folder, int slot, const std::string& sender, const std::string& payload);

// Read the inbox, then empty it with a second open.
store::Lines drainInbox(const std::string& folder, int slot);

// Sign-in and sign-out as read, change, write of the user directory. Sign-in returns the slot,
// or -1 when the name is listed already.
int signIn(const std::string& folder, const std::string& name);
void signOut(const std::string& folder, int slot, const std::string& name);

}  // namespace xuma::bench::plain
