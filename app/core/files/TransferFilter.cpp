/*
 * Unless all are shown, picks a list's transfers by peer first, then by state.
 */
#include "TransferFilter.h"

#include "FileTransfers.h"
#include "store/Names.h"

namespace xuma {

bool TransferFilter::shows(const TransferRow& row, bool shownNow) const
{
    if (all_)
        return true;
    if (peer_.empty() || !store::sameName(row.peer, peer_))
        return false;
    using State = TransferRow::State;
    if (row.active() || row.state == State::Offered)
        return true;
    // With shownNow a finished download can stay, never enter anew.
    return shownNow && row.way == TransferRow::Way::Receiving && row.state == State::Done;
}

}  // namespace xuma
