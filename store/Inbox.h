#pragma once
// Inboxes: senders append two-line records, the owner drains its own.
#include "Lines.h"
#include "Wait.h"

#include <string>
#include <vector>

namespace xuma::store {

struct MailRecord {
    std::string sender;
    std::string payload;
};

// Lines taken in pairs from the top; an unpaired last line is a sender with an empty payload.
std::vector<MailRecord> parseRecords(const Lines& lines);

// Appends one record to the inbox of the slot, which must exist. Sender and payload are cleaned
// of line breaks. A text that does not end in a line break gets CR LF first.
void appendRecord(const std::string& folder, int slot, const std::string& sender,
                  const std::string& payload, Wait wait);

// Reads the own inbox and empties it under one lock; returns what was emptied. An empty inbox
// is left untouched. When the file cannot be emptied it throws and nothing is returned, so no
// record is ever handed out twice.
Lines drainInbox(const std::string& folder, int slot, Wait wait);

} // namespace xuma::store
