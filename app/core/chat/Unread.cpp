#include "Unread.h"

#include "FileText.h"
#include "store/Names.h"

#include <QStringList>

#include <algorithm>

namespace xuma {

void Unread::setViewing(const std::string& peer)
{
    viewingKey_ = peer.empty() ? std::string() : store::nameKey(peer);
    if (!viewingKey_.empty() && indexByKey_.contains(viewingKey_))
        forget([&](const std::string& key, const std::string&) { return key == viewingKey_; });
}

void Unread::arrived(const std::vector<ReceivedLine>& slice)
{
    for (const ReceivedLine& arrival : slice) {
        if (arrival.shown())
            lineArrived(arrival.record.sender);
    }
}

void Unread::lineArrived(const std::string& peer)
{
    const std::string key = store::nameKey(peer);
    if (!viewingKey_.empty() && key == viewingKey_)
        return;
    const auto [known, added] = indexByKey_.try_emplace(key, senders_.size());
    if (added)
        senders_.push_back({key, peer, 0});
    ++senders_[known->second].lines;
}

void Unread::keepOnly(const std::function<bool(const std::string& peer)>& open)
{
    forget([&](const std::string&, const std::string& name) { return !open(name); });
}

void Unread::forget(const std::function<bool(const std::string& key, const std::string& name)>& seen)
{
    if (std::erase_if(senders_, [&](const Sender& s) { return seen(s.key, s.name); }) == 0)
        return;
    indexByKey_.clear();
    for (std::size_t i = 0; i < senders_.size(); ++i)
        indexByKey_.emplace(senders_[i].key, i);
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

}  // namespace xuma
