#pragma once
// Which transfers a list shows. The transfers list shows every one. A conversation's strip shows
// only what the user may still act on there: its peer's offers waiting for Save or Decline and
// the copies under way, both ways; a file saved from it stays, for "Show in folder", until the
// conversation changes or the user closes its row. What ended otherwise is in the transfers list.
#include <string>
#include <utility>

namespace xuma {

struct TransferRow;

class TransferFilter {
public:
    // Every transfer, in whatever state.
    static TransferFilter everything() { return TransferFilter(true, {}); }
    // The conversation with the peer, as the files hold the name; none when it is empty.
    static TransferFilter conversationWith(std::string peer) { return TransferFilter(false, std::move(peer)); }

    // Whether the row belongs in the list; `shownNow` when the list shows it already.
    bool shows(const TransferRow& row, bool shownNow) const;

private:
    TransferFilter(bool all, std::string peer) : all_(all), peer_(std::move(peer)) {}

    bool all_;
    std::string peer_;
};

}  // namespace xuma
