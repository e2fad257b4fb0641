#pragma once
// The lines of earlier runs that the view shows above this run's, for the current conversation:
// the last ones (or the ones around a line the search found) when it is shown, then older ones a
// step at a time as the reader scrolls up. The history answers later, on the window's thread;
// an answer for a showing since replaced (another conversation, the history cleared or turned
// off) is dropped.
#include "HistoryStore.h"
#include "Limits.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace xuma {

class EarlierLines {
public:
    // Opened at a line the search found: this many before it, and at most this many in all.
    static constexpr int kBeforeFound = limits::kEarlierStep / 2;
    static constexpr int kMostAroundFound = 20 * limits::kEarlierStep;

    // A new showing, or none: what is on its way for an earlier one is dropped. Its number.
    int restart();
    int showing() const { return showing_; }
    // The history's answer for the showing: true when it is to be shown (still the current
    // showing, and lines came); one step up may follow then.
    bool take(int showing, const std::vector<HistoryLine>& lines);
    // The line before which the next step up reads; none until the last answer was taken, or
    // when it brought nothing.
    std::optional<qint64> nextStep();

    // A conversation closed in this run: the lines kept up to the line `lastId` (this run's
    // too) are its earlier lines once it is opened again, for they are no longer in its transcript.
    void closed(const std::string& peer, qint64 lastId);
    // The line before which the conversation with the peer shows earlier lines: 0 for the lines
    // of earlier runs only, for a conversation this run has not closed.
    qint64 shownBefore(const std::string& peer) const;
    // The history was cleared: no line is kept to show.
    void forgetClosed() { closedAt_.clear(); }

    // An earlier line as the view shows it: when, then the line as this run shows one.
    static QString shown(const HistoryLine& line);
    static QStringList shown(const std::vector<HistoryLine>& lines);
    // Where the line numbered `id` stands among the lines; -1 when it is not among them.
    static int indexOf(const std::vector<HistoryLine>& lines, qint64 id);

private:
    int showing_ = 0;
    qint64 oldest_ = 0;                                 // the oldest line shown
    bool mayFollow_ = false;                            // older lines may be asked for
    std::unordered_map<std::string, qint64> closedAt_;  // by store::nameKey: the newest line kept at its close
};

}  // namespace xuma
