#pragma once
// Which received lines the user has not seen yet, for the tray. A line is unread until its
// conversation is the current one in the active main window: a line that arrives in the
// conversation the user is looking at is seen at once; one that arrives anywhere else, or while
// the window is hidden or another program has the keyboard, waits until the user looks.
// Names are the files' bytes; they compare without regard to case, as conversations do.
#include "Arrivals.h"

#include <QString>

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace xuma {

class Unread {
public:
    // The conversation the user is looking at: the current one while the main window is the
    // active window, empty otherwise. Its unread lines are seen now.
    void setViewing(const std::string& peer);
    // The records of a slice, as routed: each one a conversation shows is a line (ReceivedLine::shown).
    void arrived(const std::vector<ReceivedLine>& slice);
    // Lines of conversations that are no longer open can never be seen: they stop counting.
    void keepOnly(const std::function<bool(const std::string& peer)>& open);

    int count() const;
    // Who wrote them, in the order their first unread line came, spelled as then.
    std::vector<std::string> senders() const;

    // "xuma: ALICE, 3 unread from BOB, CAROL": the signed-in user (none before sign-in) and the
    // unread lines with their senders; names as the lists show them.
    static QString toolTip(const std::string& ownName, int count, const std::vector<std::string>& senders);
    QString toolTip(const std::string& ownName) const { return toolTip(ownName, count(), senders()); }

private:
    void lineArrived(const std::string& peer);
    // Drops the senders whose lines are seen, or can be seen no more.
    void forget(const std::function<bool(const std::string& key, const std::string& name)>& seen);

    struct Sender {
        std::string key;  // store::nameKey
        std::string name;
        int lines = 0;
    };

    std::string viewingKey_;
    std::vector<Sender> senders_;                              // in the order of their first unread line
    std::unordered_map<std::string, std::size_t> indexByKey_;  // a flood from many costs no search per line
};

}  // namespace xuma
