#include "EveryoneLine.h"

#include "store/Inbox.h"
#include "store/Names.h"

#include <exception>
#include <unordered_set>

namespace xuma {

std::string markedForEveryone(std::string_view line)
{
    return std::string(kEveryoneMark) + std::string(line);
}

std::optional<std::string_view> everyoneLine(std::string_view payload)
{
    if (!payload.starts_with(kEveryoneMark))
        return std::nullopt;
    return payload.substr(kEveryoneMark.size());
}

std::vector<std::string> everyoneBut(const std::vector<std::string>& listed, const std::string& own)
{
    std::vector<std::string> peers;
    std::unordered_set<std::string> seen{store::nameKey(own)};
    for (const std::string& name : listed) {
        if (!name.empty() && seen.insert(store::nameKey(name)).second)
            peers.push_back(name);
    }
    return peers;
}

namespace {

// A first try writes the whole step under one reading of the directory; the few that were busy
// go one by one, each with its own patience, as a user's send does.
EveryoneSend::Step stepped(const std::string& folder, const std::vector<std::string>& step, const std::string& sender,
                           const std::string& payload, store::Wait wait)
{
    EveryoneSend::Step outcome;
    const std::vector<store::Delivery> deliveries = store::sendRecordToEach(folder, step, sender, payload, wait);
    for (std::size_t i = 0; i < step.size(); ++i) {
        switch (deliveries[i]) {
        case store::Delivery::Sent:
            ++outcome.delivered;
            break;
        case store::Delivery::NotListed:
            ++outcome.offline;
            break;
        default:
            outcome.busy.push_back(step[i]);
        }
    }
    return outcome;
}

EveryoneSend::Step oneByOne(const std::string& folder, const std::vector<std::string>& step, const std::string& sender,
                            const std::string& payload, store::Wait wait)
{
    EveryoneSend::Step outcome;
    for (const std::string& peer : step) {
        try {
            if (store::sendRecord(folder, peer, sender, payload, wait) >= 0)
                ++outcome.delivered;
            else
                ++outcome.offline;
        } catch (const std::exception&) {
            outcome.busy.push_back(peer);
        }
    }
    return outcome;
}

}  // namespace

EveryoneSend::EveryoneSend(ShareRunner& runner, std::string folder, std::string ownName, std::vector<std::string> peers,
                           std::string payload, QObject* parent)
    : QObject(parent), runner_(runner), folder_(std::move(folder)), ownName_(std::move(ownName)),
      peers_(std::move(peers)), payload_(std::move(payload))
{}

void EveryoneSend::start()
{
    next();
}

void EveryoneSend::stop()
{
    stopped_ = true;
}

void EveryoneSend::next()
{
    if (!retrying_ && at_ >= peers_.size()) {
        retrying_ = true;
        at_ = 0;
    }
    const std::vector<std::string>& names = retrying_ ? retry_ : peers_;
    if (stopped_ || at_ >= names.size()) {
        // Whoever was not reached, busy to the end or left out by a stop, failed.
        emit finished(delivered_, offline_, peers_.size() - delivered_ - offline_);
        return;
    }
    const std::size_t end = std::min(at_ + kPerStep, names.size());
    const std::vector<std::string> step(names.begin() + std::ptrdiff_t(at_), names.begin() + std::ptrdiff_t(end));
    at_ = end;
    // A busy inbox is let go at once the first time, so that one frozen receiver does not hold
    // up the crowd; it is tried with the user's patience once everyone else has the line.
    const store::Wait wait = retrying_ ? store::Wait::retry() : store::Wait::tick();
    runner_.runInBackground(
        this,
        [folder = folder_, sender = ownName_, payload = payload_, step, wait, retrying = retrying_] {
            return retrying ? oneByOne(folder, step, sender, payload, wait)
                            : stepped(folder, step, sender, payload, wait);
        },
        [this](const Step& outcome) { ended(outcome); },
        // The directory could not be read: nobody of the step was written to, all are tried again.
        [this, step](std::exception_ptr) {
            ended(Step{0, 0, step});
        });
}

void EveryoneSend::ended(const Step& step)
{
    delivered_ += step.delivered;
    offline_ += step.offline;
    if (retrying_)
        failed_ += step.busy.size();
    else
        retry_.insert(retry_.end(), step.busy.begin(), step.busy.end());
    emit progressed(delivered_ + offline_ + failed_, peers_.size());
    next();
}

}  // namespace xuma
