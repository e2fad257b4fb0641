#include "FuzzTargets.h"

#include "store/Inbox.h"
#include "store/Lines.h"

#include <string>
#include <vector>

namespace xuma::fuzz {

using store::Lines;

namespace {

// The receiver's reading of a payload. Every payload is exactly one of these.
enum class Kind { Chat, Position, Acceptance, Hit, Miss, UnknownGame };

Kind kindOf(const std::string& payload)
{
    if (payload.empty() || payload[0] != '=')
        return Kind::Chat;
    if (payload.size() == 2)
        return Kind::Position;
    if (payload == "=y accept")
        return Kind::Acceptance;
    if (payload == "=dor!")
        return Kind::Hit;
    if (payload == "=miss!")
        return Kind::Miss;
    return Kind::UnknownGame;
}

} // namespace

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
        FUZZ_CHECK(kindOf(received[i].payload) == kindOf(sent[2 * i + 1]));
        // Only a leading "=" makes a game payload; the game tests are exact.
        const Kind kind = kindOf(received[i].payload);
        FUZZ_CHECK((kind == Kind::Chat) == (received[i].payload.empty() || received[i].payload[0] != '='));
        if (kind == Kind::Acceptance || kind == Kind::Hit || kind == Kind::Miss)
            FUZZ_CHECK(received[i].payload.size() > 2);
    }
}

} // namespace xuma::fuzz
