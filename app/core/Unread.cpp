#include "Unread.h"

#include "FileText.h"
#include "store/Names.h"
#include "store/Payloads.h"

#include <QStringList>

#include <algorithm>

namespace xuma {

void Unread::setViewing(const std::string& peer)
{
    viewingKey_ = peer.empty() ? std::string() : store::nameKey(peer);
    if (!viewingKey_.empty())
        std::erase_if(senders_, [&](const Sender& s) { return s.key == viewingKey_; });
}

void Unread::arrived(const std::vector<Arrival>& slice)
{
    for (const Arrival& arrival : slice) {
        if (!store::isGamePayload(arrival.record.payload))
            lineArrived(arrival.record.sender);
    }
}

void Unread::lineArrived(const std::string& peer)
{
    const std::string key = store::nameKey(peer);
    if (!viewingKey_.empty() && key == viewingKey_)
        return;
    const auto known = std::find_if(senders_.begin(), senders_.end(), [&](const Sender& s) { return s.key == key; });
    if (known != senders_.end())
        ++known->lines;
    else
        senders_.push_back({key, peer, 1});
}

void Unread::keepOnly(const std::function<bool(const std::string& peer)>& open)
{
    std::erase_if(senders_, [&](const Sender& s) { return !open(s.name); });
}

int Unread::count() const
{
    int lines = 0;
    for (const Sender& s : senders_)
        lines += s.lines;
    return lines;
}

std::vector<std::string> Unread::senders() const
{
    std::vector<std::string> names;
    for (const Sender& s : senders_)
        names.push_back(s.name);
    return names;
}

QString Unread::toolTip(const std::string& ownName, int count, const std::vector<std::string>& senders)
{
    QString text = QStringLiteral("xuma");
    if (!ownName.empty())
        text += QStringLiteral(": ") + shownName(ownName);
    if (count == 0)
        return text;
    QStringList names;
    for (const std::string& name : senders)
        names << shownName(name);
    text += (ownName.empty() ? QStringLiteral(": ") : QStringLiteral(", ")) + QString::number(count) +
            QStringLiteral(" unread from ") + names.join(QStringLiteral(", "));
    return text;
}

} // namespace xuma
