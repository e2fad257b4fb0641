#pragma once
// Inboxes: senders append two-line records, the owner drains its own.
#include "Lines.h"
#include "LockedFile.h"
#include "Wait.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xuma::store {

struct MailRecord {
    std::string sender;
    std::string payload;
};

// Where the last whole record of an inbox's bytes ends: records are pairs of lines each ended
// by its line break, and reading stops at the first NUL. What lies behind it (a line without its
// break, an unpaired line) is a record that a sender was cut off writing.
std::size_t wholeRecordsEnd(std::string_view bytes);

// One record as an inbox holds it: sender and payload cleaned of line breaks, each line ended
// with CR LF.
std::string formatRecord(const std::string& sender, const std::string& payload);

// Appends one record to the inbox of the slot, which must exist. Sender and payload are cleaned
// of line breaks. A text that does not end in a line break gets CR LF first.
void appendRecord(const std::string& folder, int slot, const std::string& sender, const std::string& payload,
                  Wait wait);

// Appends the record to the inbox of the slot where the user directory lists the peer now, in any
// letter case, and returns that slot; -1, and nothing written, when the peer is not listed. The
// directory's shared lock is held until the record is in: a sign-in takes the exclusive lock to
// claim a slot, so the slot cannot pass to someone else between the look and the append. Under
// it the inbox's lock is only tried: when the inbox is busy both are let go, and the look and the
// append are made again after a jittered pause, within the wait.
int sendRecord(const std::string& folder, const std::string& peer, const std::string& sender,
               const std::string& payload, Wait wait);

// How one inbox of a send to many fared.
enum class Delivery {
    Sent,
    NotListed,
    Busy,
    Failed
};

// sendRecord to each peer, with the user directory read once for all of them: its shared lock is
// held until every record is in, and each record goes into its inbox under that inbox's own lock,
// as any send. The inboxes are written side by side, so a step of many costs about one send on a
// share where every request is a round trip. An inbox is only tried: a busy one is left to the
// caller, as is one that cannot be written. Throws when the directory cannot be read within the
// wait; then nothing was written.
std::vector<Delivery> sendRecordToEach(const std::string& folder, const std::vector<std::string>& peers,
                                       const std::string& sender, const std::string& payload, Wait wait);

// The whole records of drained inbox bytes, split a few at a time. An inbox of up to the size
// limit can hold tens of millions of short records: split all at once, their strings alone would
// take gigabytes.
class RecordReader {
public:
    RecordReader() = default;
    // Keeps the whole records of the bytes, as wholeRecordsEnd finds them.
    explicit RecordReader(std::string bytes);

    bool atEnd() const { return next_ >= bytes_.size(); }
    // The next records in file order: at most maxRecords, and no more once their names and
    // payloads reach maxBytes; at least one unless at the end.
    std::vector<MailRecord> take(std::size_t maxRecords, std::size_t maxBytes);
    // The records not taken yet, as the file held them; the reader is at its end afterwards.
    std::string takeRest();

private:
    std::string bytes_;
    std::size_t next_ = 0;
};

// What a drain found in the inbox, told while the inbox is still whole and locked: whoever
// must not lose a record keeps it here, before the inbox is cut. Not told for an empty inbox.
using BeforeCut = std::function<void(std::string_view inboxBytes)>;

// Reads the own inbox and empties it under one lock; returns its whole records, left in their
// bytes until they are taken, so a cut record is never handed out as if whole. An empty inbox is
// left untouched. When the file cannot be emptied it throws and nothing is returned, so no record
// is ever handed out twice.
RecordReader drainInboxRecords(const std::string& folder, int slot, Wait wait, const BeforeCut& beforeCut = {});

// Puts whole records that a drain took back in front of what the own inbox holds now, under one
// lock: they were sent before anything that landed since, so the file order stays the order
// they were sent in. Nothing is written when there are none.
void returnRecords(const std::string& folder, int slot, const std::string& records, Wait wait);

// The stamp of a file that is above the size limit; nothing for any other file, or none. A file
// that large stays so until someone changes it.
std::optional<FileStamp> oversizeStamp(const std::string& path);

}  // namespace xuma::store
