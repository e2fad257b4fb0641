/*
 * Keeps one transcript per peer and hands back the text to display. Two pieces of state move
 * separately: selected_ is the index that closing and the menu header act on, current_ the peer
 * whose lines are displayed. Opening or switching sets both; a sent or received line changes only
 * selected_.
 */
#include "Conversations.h"

#include "store/Names.h"

namespace xuma {

namespace {

// "NAME]\"text\"": how a name and a text stand in a transcript entry, without the space of the
// display line.
std::string entryBody(const std::string& name, const std::string& text)
{
    return name + "]\"" + text + "\"";
}

} // namespace

std::string Conversations::displayLine(const std::string& name, const std::string& text)
{
    return name + "] \"" + text + "\"";
}

std::optional<std::size_t> Conversations::find(const std::string& name) const
{
    for (std::size_t i = 0; i < conversations_.size(); ++i) {
        if (store::sameName(conversations_[i].peer, name))
            return i;
    }
    return std::nullopt;
}

std::optional<Conversations::Shown> Conversations::openOrSwitch(const std::string& name)
{
    if (name.empty())
        return std::nullopt;
    if (const auto open = find(name))
        return switchTo(*open);
    conversations_.push_back({name, kOwnMarker});
    selected_ = conversations_.size() - 1;
    current_ = name;
    return Shown{kOwnMarker};
}

Conversations::Shown Conversations::switchTo(std::size_t index)
{
    selected_ = index;
    // Takes the stored spelling, not the one just asked for; addReceivedLine compares the sender
    // with it exactly.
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
    // Set even when the peer is not the current one, so a close that follows removes this
    // conversation while current_ still names another.
    selected_ = index;
    conversations_[*index].transcript += std::string(kEntrySeparator) + kOwnMarker + entryBody(ownName, text);
    if (!store::sameName(current_, peer))
        return std::nullopt;
    return displayLine(ownName, text);
}

void Conversations::openQuietly(const std::string& peer)
{
    // Appending leaves the existing indexes valid, so selected_ and current_ need no change.
    if (!peer.empty() && !find(peer))
        conversations_.push_back({peer, kOwnMarker});
}

Conversations::Received Conversations::addReceivedLine(const std::string& sender, const std::string& text)
{
    Received received;
    // An unknown sender empties the selection, and the conversation appended below does not become
    // selected: menuHeader then gives "-" and closeSelected returns false.
    selected_ = find(sender);
    if (!selected_) {
        conversations_.push_back({sender, kReceivedMarker + entryBody(sender, text)});
        received.opened = true;
        return received;
    }
    // Only the exact spelling of the current peer shows the line; the transcript takes it anyway.
    if (sender == current_)
        received.displayLine = displayLine(sender, text);
    conversations_[*selected_].transcript += std::string(kEntrySeparator) + kReceivedMarker + entryBody(sender, text);
    return received;
}

bool Conversations::closeSelected()
{
    if (!selected_)
        return false;
    conversations_.erase(conversations_.begin() + static_cast<std::ptrdiff_t>(*selected_));
    // The erase moves later entries down by one, so the old index would now mean the next
    // conversation or lie past the end.
    selected_.reset();
    current_.clear();
    return true;
}

std::string Conversations::menuHeader() const
{
    return selected_ ? conversations_[*selected_].peer + " menu:" : std::string("-");
}

} // namespace xuma
