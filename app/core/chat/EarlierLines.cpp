#include "EarlierLines.h"

#include "Conversations.h"
#include "store/Names.h"

#include <QDateTime>

#include <algorithm>

namespace xuma {

int EarlierLines::restart()
{
    oldest_ = 0;
    mayFollow_ = false;
    return ++showing_;
}

bool EarlierLines::take(int showing, const std::vector<HistoryLine>& lines)
{
    if (showing != showing_ || lines.empty())
        return false;
    oldest_ = lines.front().id;
    mayFollow_ = true;
    return true;
}

std::optional<qint64> EarlierLines::nextStep()
{
    if (!mayFollow_)
        return std::nullopt;
    mayFollow_ = false;
    return oldest_;
}

void EarlierLines::closed(const std::string& peer, qint64 lastId)
{
    closedAt_[store::nameKey(peer)] = lastId;
}

qint64 EarlierLines::shownBefore(const std::string& peer) const
{
    const auto found = closedAt_.find(store::nameKey(peer));
    return found == closedAt_.end() ? 0 : found->second + 1;
}

QString EarlierLines::shown(const HistoryLine& line)
{
    const QString time = QDateTime::fromMSecsSinceEpoch(line.at).toString(QStringLiteral("dd.MM. HH:mm "));
    switch (line.kind) {
    case HistoryLine::Kind::Sent:
        return time + Conversations::displayLine(line.own, line.text);
    case HistoryLine::Kind::Local:
        return time + QString::fromLatin1(Conversations::kNoteMarker) + line.text;
    case HistoryLine::Kind::Received:
        break;
    }
    return time + Conversations::displayLine(line.peer, line.text);
}

QStringList EarlierLines::shown(const std::vector<HistoryLine>& lines)
{
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(lines.size()));
    for (const HistoryLine& line : lines)
        texts << shown(line);
    return texts;
}

int EarlierLines::indexOf(const std::vector<HistoryLine>& lines, qint64 id)
{
    const auto found =
        std::find_if(lines.begin(), lines.end(), [id](const HistoryLine& line) { return line.id == id; });
    return found == lines.end() ? -1 : static_cast<int>(found - lines.begin());
}

}  // namespace xuma
