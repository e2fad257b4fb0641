#pragma once
// The shared folder read whole, for the tests' checks and the stress tool: an inbox drained the
// way the program drains it (drainInboxRecords) and handed out at once, the user directory with
// every name's liveness, records paired from lines. The program itself takes a drain a slice at a
// time and tries a few names' liveness per refresh.
#include "store/Inbox.h"
#include "store/Lines.h"
#include "store/Wait.h"

#include <string>
#include <vector>

namespace xuma::store {

// Lines taken in pairs from the top; an unpaired last line is a sender with an empty payload.
std::vector<MailRecord> parseRecords(Lines lines);

// Drains the own inbox as the program does, and takes all its whole records at once.
std::vector<MailRecord> drainRecords(const std::string& folder, int slot, Wait wait);
// The same, as the lines of the records: sender and payload by turns.
Lines drainInbox(const std::string& folder, int slot, Wait wait);

// The directory as read, and which of its names belong to running instances (see Liveness.h).
struct Listing {
    Lines lines;
    std::vector<bool> alive;  // one per line; false for a blank line and for a ghost
};

// Reads the directory under its shared lock, then tries every listed name's liveness byte.
Listing readListing(const std::string& folder, Wait wait);

}  // namespace xuma::store
