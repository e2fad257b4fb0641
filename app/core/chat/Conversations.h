#pragma once
// The open conversations of the main window, without any widget: one entry per peer, in the
// order opened, each with its transcript. Two notions are kept apart:
// - the current conversation is the one named in the peer field: the view shows it and Send
//   writes to it;
// - the selected conversation is the highlighted entry of the list: opening, switching and
//   sending make it the current one, but a received line moves it to its sender.
// Names and texts are the files' bytes (Windows-1252); names compare without regard to case.
// Whatever a peer sends, a name is found in constant time and a transcript stays within
// limits::kTranscriptBytes, so a flood costs neither time per conversation nor unbounded memory.
#include "Limits.h"

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace xuma {

class Conversations {
public:
    struct Conversation {
        std::string peer;
        std::string transcript;  // one line: an opening entry and the later ones
    };

    // What the conversation view is to show after an open or a switch.
    struct Shown {
        std::string viewText;
    };

    // What a received chat line does on the screen.
    struct Received {
        bool opened = false;   // a new conversation, appended at the end
        bool shown = false;    // the current peer wrote: its display line goes to the view
        bool dropped = false;  // a new sender while limits::kMostOpenedByLines are open: nowhere to go
    };

    static constexpr const char* kOwnMarker = "|>-<|";
    static constexpr const char* kReceivedMarker = "|<->|";
    static constexpr const char* kEntrySeparator = "       ";
    // Begins a line that this copy writes by itself (a duel's end): no name in front, no quotes,
    // so it never reads as something a peer typed.
    static constexpr const char* kNoteMarker = "*** ";

    // "NAME] \"text\"": a line of the conversation view, in file bytes or as screen text.
    template <typename Text>
    static Text displayLine(const Text& name, const Text& text)
    {
        Text line = name;
        line += Text("] \"");
        line += text;
        line += Text("\"");
        return line;
    }

    const std::vector<Conversation>& all() const { return conversations_; }
    std::optional<std::size_t> selected() const { return selected_; }
    // The peer field; empty when no conversation is current.
    const std::string& current() const { return current_; }
    // First conversation whose peer equals the name, letter case aside.
    std::optional<std::size_t> find(const std::string& name) const;

    // Opens a conversation with the name, or switches to the one open with it. Nothing for an
    // empty name (a free slot of the online list).
    std::optional<Shown> openOrSwitch(const std::string& name);
    // Switches to the conversation at the index, as a click on the list does.
    Shown switchTo(std::size_t index);
    // The own line, once it is in the peer's inbox, joins the conversation with that peer (the
    // one it was sent in, even when another is current by now), which becomes the selected
    // one. Returns the display line when that conversation is the current one; nothing when
    // the conversation was closed in the meantime.
    std::optional<std::string> addOwnLine(const std::string& peer, const std::string& ownName, const std::string& text);
    // Opens a conversation with the peer at the end of the list unless one is open, changing
    // neither the current nor the selected one.
    void openQuietly(const std::string& peer);
    // A received chat line: it selects its sender's conversation, or opens a new one that
    // stays unselected (unless limits::kMostOpenedByLines are open: then it is dropped and nothing
    // changes). The line is shown when the sender is spelled as the current peer.
    Received addReceivedLine(const std::string& sender, const std::string& text);
    // A line of this copy's own about the peer, which nobody sent: it joins the conversation
    // with the peer (opened quietly if needed) and changes neither the current nor the selected
    // one. Returns the display line when that conversation is the current one.
    std::optional<std::string> addNote(const std::string& peer, const std::string& text);
    // Closes the selected conversation; false when none is selected. The current conversation
    // ends in any case.
    bool closeSelected();

    // Caption of the list's pop-up menu header: "-" with nothing selected, else "NAME menu:".
    std::string menuHeader() const;

private:
    void open(const std::string& peer, std::string transcript);
    // Adds an entry (its marker and body) to the transcript, dropping its oldest entries when it
    // grows too long.
    void addEntry(std::size_t index, const std::string& entry);

    std::vector<Conversation> conversations_;
    std::unordered_map<std::string, std::size_t> indexByKey_;  // store::nameKey of each peer
    std::optional<std::size_t> selected_;
    std::string current_;
};

}  // namespace xuma
