#pragma once

#include <QtGlobal>

struct Context;

// The scheduler's timing, and what the bid channels and the final result ask of it while a bid
// runs: apart from Scheduler.h, so the parts it drives need not include it back.
namespace Scheduler {

// How far past each whole second (and quarter) of the program clock a scan tick is due: enough
// that the clock has surely passed the second when the tick reads it.
inline constexpr qint64 kTickPhaseMs = 3;

// Thresholds of the tick, in seconds relative to the lead time or the end.
inline constexpr int kWarningLead = 120;
inline constexpr int kValidateLead = 60;
inline constexpr int kCloseAfter = -10;
inline constexpr int kResultWatch = 30;
// Retries of a failing request before its failure path.
inline constexpr int kMaxRetries = 3;
// A validation that failed for a passing reason is tried again this long after its last try
// began; the last try starts no later than this long before the bid's moment (end less lead).
inline constexpr qint64 kReviewRetryMs = 5'000;
// A user with a validation or a post due this soon is signed in ahead when their session is not
// good.
inline constexpr qint64 kSignInAheadMs = 120'000;
// A review leaves the last idle bid channel to a post due this soon.
inline constexpr qint64 kPostReserveMs = 2'000;
inline constexpr qint64 kResultRetryGapMs = 10'000;
// An uncertain end time (the repeated hour) is settled from the page this long before the bid
// window.
inline constexpr qint64 kEndCheckAheadMs = 3'600'000;

// The IntelliBid partner whose final result the post of the item at index waits for: one of its
// group with a placed bid whose auction has ended and whose result is not known yet. 0 when there
// is none. Still not known at the item's moment, the item's bid is withdrawn.
int PartnerAwaitingResult(Context& ctx, int index);

// A post whose moment has come waits for its user's sign-in (its reply was the site's sign-in
// page): signs the user in now, taking the page channel from work that yields to bids, and sends
// the due posts as the sign-in ends. Nothing when none waits or the sign-in cannot run now (another
// sign-in runs, the user's pause): the scheduler's ticks go on trying.
void SignInForDuePosts(Context& ctx);

} // namespace Scheduler
