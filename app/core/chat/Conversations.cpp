#include "Conversations.h"

#include "store/Names.h"
#include "store/Payloads.h"

namespace xuma {

namespace {

// "NAME]\"text\"": how a name and a text stand in a transcript entry, without the space of the
// display line.
std::string entryBody(const std::string& name, const std::string& text)
{
    return name + "]\"" + text + "\"";
}

// A transcript that outgrew its bound drops a little more than needed, so that the copy this
// costs comes once for every megabyte or so of new text, not at every entry.
constexpr std::size_t kKeptAfterCut = limits::kTranscriptBytes - limits::kTranscriptBytes / 8;

// Where the transcript goes on after its oldest entries are dropped: at the first entry that
// begins at or behind `from`, or at `from` itself when no entry begins there (one huge entry).
std::size_t keptFrom(const std::string& transcript, std::size_t from)
{
    const std::size_t entry = transcript.find(Conversations::kEntrySeparator, from);
    return entry == std::string::npos ? from : entry;
}

void keepWithinBound(std::string& transcript)
{
    if (transcript.size() <= limits::kTranscriptBytes)
        return;
    transcript.replace(0, keptFrom(transcript, transcript.size() - kKeptAfterCut), store::kCutMark);
}

}  // namespace

std::optional<std::size_t> Conversations::find(const std::string& name) const
{
    const auto found = indexByKey_.find(store::nameKey(name));
    if (found == indexByKey_.end())
        return std::nullopt;
    return found->second;
}

void Conversations::open(const std::string& peer, std::string transcript)
{
    indexByKey_.emplace(store::nameKey(peer), conversations_.size());
    keepWithinBound(transcript);
    conversations_.push_back({peer, std::move(transcript)});
}

void Conversations::addEntry(std::size_t index, const std::string& entry)
{
    std::string& transcript = conversations_[index].transcript;
    transcript += kEntrySeparator;
    transcript += entry;
    keepWithinBound(transcript);
}

std::optional<Conversations::Shown> Conversations::openOrSwitch(const std::string& name)
{
    if (name.empty())
        return std::nullopt;
    if (const auto open = find(name))
        return switchTo(*open);
    this->open(name, kOwnMarker);
    selected_ = conversations_.size() - 1;
    current_ = name;
    return Shown{kOwnMarker};
}

Conversations::Shown Conversations::switchTo(std::size_t index)
{
    selected_ = index;
    current_ = conversations_[index].peer;
    // The line break lets the next display line start on a line of its own.
    return Shown{conversations_[index].transcript + "\n"};
}

std::optional<std::string> Conversations::addOwnLine(const std::string& peer, const std::string& ownName,
                                                     const std::string& text)
{
    const auto index = find(peer);
    if (!index)
        return std::nullopt;
    selected_ = index;
    addEntry(*index, kOwnMarker + entryBody(ownName, text));
    if (!store::sameName(current_, peer))
        return std::nullopt;
    return displayLine(ownName, text);
}

void Conversations::openQuietly(const std::string& peer)
{
    if (!peer.empty() && !find(peer))
        open(peer, kOwnMarker);
}

Conversations::Received Conversations::addReceivedLine(const std::string& sender, const std::string& text)
{
    Received received;
    const auto found = find(sender);
    if (!found && conversations_.size() >= limits::kMostOpenedByLines) {
        received.dropped = true;
        return received;
    }
    selected_ = found;
    if (!selected_) {
        open(sender, kReceivedMarker + entryBody(sender, text));
        received.opened = true;
        return received;
    }
    // Only the exact spelling of the current peer shows the line; the transcript takes it anyway.
    received.shown = sender == current_;
    addEntry(*selected_, kReceivedMarker + entryBody(sender, text));
    return received;
}

std::optional<std::string> Conversations::addNote(const std::string& peer, const std::string& text)
{
    openQuietly(peer);
    const auto index = find(peer);
    if (!index)
        return std::nullopt;
    const std::string line = kNoteMarker + text;
    addEntry(*index, line);
    if (!store::sameName(current_, peer))
        return std::nullopt;
    return line;
}

bool Conversations::closeSelected()
{
    if (!selected_)
        return false;
    const std::size_t closed = *selected_;
    indexByKey_.erase(store::nameKey(conversations_[closed].peer));
    conversations_.erase(conversations_.begin() + static_cast<std::ptrdiff_t>(closed));
    // The ones behind it move up a row; closing is the user's, so this pass costs nothing felt.
    for (auto& [key, index] : indexByKey_) {
        if (index > closed)
            --index;
    }
    selected_.reset();
    current_.clear();
    return true;
}

std::string Conversations::menuHeader() const
{
    return selected_ ? conversations_[*selected_].peer + " menu:" : std::string("-");
}

}  // namespace xuma
