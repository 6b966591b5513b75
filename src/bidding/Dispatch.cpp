/*
 * Picks one piece of work by a chain of early returns, whose order is the priority, and turns the
 * choice into the request for the slot.
 */
#include "bidding/Dispatch.h"

namespace Dispatch {

Work next(const Waiting& w) {
    if (w.matureSignIn && (w.channelIdle || w.channelYields)) return Work::MatureSignIn;
    if (!w.channelIdle) return Work::None;
    if (!w.slotEmpty) return Work::None;
    if (w.partnerRead) return Work::PartnerRead;
    if (w.bidsOnly) return Work::None;
    // Inside the window a waiting final result falls through to the next test, where bidPending,
    // which covers the window, ends the choice with None.
    if (w.finalResult && !w.bidWindow) return Work::FinalResult;
    if (w.bidPending || w.tickEnded) return Work::None;
    if (w.endCheck) return Work::EndCheck;
    if (w.add) return Work::Add;
    if (w.refresh) return Work::Refresh;
    return Work::None;
}

std::optional<Request> slotRequest(Work work, const Waiting& w) {
    switch (work) {
    case Work::None:
    case Work::MatureSignIn:
        return std::nullopt;
    case Work::PartnerRead:
    case Work::FinalResult:
        return Request::updateBid();
    case Work::EndCheck:
        return Request::endCheck(w.endCheckItem);
    case Work::Add:
        return Request::add(w.addNumber);
    case Work::Refresh:
        return Request::refresh(w.resume);
    }
    return std::nullopt;
}

} // namespace Dispatch
