#pragma once
// Inboxes: senders append two-line records, the owner drains its own.
#include "Lines.h"
#include "Wait.h"

#include <string>
#include <string_view>
#include <vector>

namespace xuma::store {

struct MailRecord {
    std::string sender;
    std::string payload;
};

// Lines taken in pairs from the top; an unpaired last line is a sender with an empty payload.
std::vector<MailRecord> parseRecords(Lines lines);

// Where the last whole record of an inbox's bytes ends: records are pairs of lines each ended
// by its line break, and reading stops at the first NUL. What lies behind it (a line without its
// break, an unpaired line) is a record that a sender was cut off writing.
std::size_t wholeRecordsEnd(std::string_view bytes);

// Appends one record to the inbox of the slot, which must exist. Sender and payload are cleaned
// of line breaks. A text that does not end in a line break gets CR LF first.
void appendRecord(const std::string& folder, int slot, const std::string& sender,
                  const std::string& payload, Wait wait);

// Reads the own inbox and empties it under one lock; returns the lines of the whole records
// emptied, so a cut record is never handed out as if whole. An empty inbox is left untouched. When the file cannot be emptied it throws and nothing is returned, so no
// record is ever handed out twice.
Lines drainInbox(const std::string& folder, int slot, Wait wait);

} // namespace xuma::store
