#include "FuzzTargets.h"

#include "store/Inbox.h"
#include "store/Lines.h"
#include "store/Payloads.h"
#include "StoreReads.h"

#include <algorithm>
#include <string>
#include <vector>

namespace xuma::fuzz {

using store::Lines;

void recordsTarget(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes = bytesOf(data, size);

    // As an inbox: lines pair up from the top, an unpaired last line gets an empty payload.
    const Lines lines = store::parseLines(bytes);
    const auto records = store::parseRecords(lines);
    FUZZ_CHECK(records.size() == (lines.size() + 1) / 2);
    for (std::size_t i = 0; i < records.size(); ++i) {
        FUZZ_CHECK(records[i].sender == lines[2 * i]);
        FUZZ_CHECK(records[i].payload == (2 * i + 1 < lines.size() ? lines[2 * i + 1] : std::string()));
    }

    // The whole records of an inbox are the lines that end in a break, paired from the top; what
    // follows the last pair is a record cut short.
    const auto whole = store::wholeRecordsEnd(bytes);
    const Lines kept = store::parseLines(bytes.substr(0, whole));
    const std::string_view readable = bytes.substr(0, bytes.find('\0'));
    const bool lastEnded = !readable.empty() && (readable.back() == '\r' || readable.back() == '\n');
    const std::size_t ended = lastEnded ? lines.size() : (lines.empty() ? 0 : lines.size() - 1);
    FUZZ_CHECK(kept.size() == ended - ended % 2);
    FUZZ_CHECK(std::equal(kept.begin(), kept.end(), lines.begin()));
    FUZZ_CHECK(whole == 0 || bytes[whole - 1] == '\r' || bytes[whole - 1] == '\n');

    // Read a few at a time, as the window takes them, the whole records come out the same.
    store::RecordReader reader{std::string(bytes)};
    std::vector<store::MailRecord> taken;
    for (std::size_t slice = 1; !reader.atEnd(); slice = slice % 3 + 1) {
        const auto some = reader.take(slice, 8);
        FUZZ_CHECK(!some.empty() && some.size() <= slice);
        taken.insert(taken.end(), some.begin(), some.end());
    }
    FUZZ_CHECK(reader.take(3, 8).empty());
    const auto keptRecords = store::parseRecords(kept);
    FUZZ_CHECK(taken.size() == keptRecords.size());
    for (std::size_t i = 0; i < taken.size(); ++i)
        FUZZ_CHECK(taken[i].sender == keptRecords[i].sender && taken[i].payload == keptRecords[i].payload);

    // As typed fields: whatever a sender types, the receiver gets exactly the records that were
    // sent, each with the kind its cleaned payload has; no typed break forges a second record.
    const auto fields = fieldsOf(bytes);
    Lines sent;
    for (const auto& field : fields)
        sent.push_back(store::cleanLine(field));
    if (sent.size() % 2 != 0)
        sent.emplace_back();
    const auto received = store::parseRecords(store::parseLines(store::formatLines(sent)));
    FUZZ_CHECK(received.size() == sent.size() / 2);
    for (std::size_t i = 0; i < received.size(); ++i) {
        FUZZ_CHECK(received[i].sender == sent[2 * i]);
        FUZZ_CHECK(received[i].payload == sent[2 * i + 1]);
        // Only a leading "=" makes a game record, and a game record is never a chat line, the
        // refusal or the invitation.
        const store::PayloadKind kind = store::kindOf(received[i].payload);
        const bool game = store::isGamePayload(received[i].payload);
        FUZZ_CHECK(game == (!received[i].payload.empty() && received[i].payload[0] == '='));
        const bool chat = kind == store::PayloadKind::Chat || kind == store::PayloadKind::Refusal ||
                          kind == store::PayloadKind::Invitation;
        FUZZ_CHECK(chat == !game);
    }
}

}  // namespace xuma::fuzz
