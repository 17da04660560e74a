#pragma once

// The rate controller's tuning: every figure it decides by, one row each,
// grouped by what it governs, with what it is for. Rates are bits per
// second, times milliseconds, shares of the rate named.

#include <cstdint>

namespace kortc::webrtc::tuning {

// ---- the pictures' sizes ---------------------------------------------------------------------------------------------
constexpr double kBitsPerPixel = 0.04;             // VP8 camera pictures look right from this many bits per pixel
constexpr double kStepUpMargin = 1.15;             // a larger size must fit the target with this margin...
constexpr int64_t kStepUpAfterMs = 3000;           // ...for this long before it is taken
constexpr int64_t kStepUpAfterProbeMs = 1000;      // ...or this long after a cluster found room for it
constexpr int64_t kStepDownIntervalMs = 1000;      // the least time between two smaller sizes

// ---- the delay: when the link counts as overused --------------------------------------------------------------------
constexpr double kOveruseDeltaMs = 1.0;            // smoothed delay growth per packet past this: overused (minus: under)
constexpr double kDeltaPackets = 40.0;             // the smoothing forgets by packets: a feedback on this many weighs half
constexpr int64_t kOveruseForMs = 150;             // overuse counts once it lasts this long (shorter is jitter)
constexpr double kGrowthMemoryMs = 3000.0;         // the summed delay growth forgets over this
constexpr double kGrowthOverMs = 40.0;             // summed growth past this: a slowly filling queue...
constexpr double kQueueShortfall = 0.985;          // ...while the far end gets less than this share of what left
constexpr double kDrainingDeltaMs = 0.3;           // smoothed growth under minus this: the queue drains
constexpr double kFillingShare = 0.5;              // of the overuse bounds, where a queue counts as building (no probe)
constexpr double kQueueOverMs = 80.0;              // round trip past its least by this, and growing: overused
constexpr double kQueueFullMs = 250.0;             // round trip past its least by this: overused even when steady
constexpr double kQueueGrowingMs = 10.0;           // a report's queue this much longer than the last one's: growing
constexpr double kShortfall = 0.9;                 // the round trip speaks only while the far end gets less than this share
constexpr int64_t kTrendWindowMs = 1000;           // the loss and rate figures cover this
constexpr int64_t kFeedbackFreshMs = 1000;         // transport feedback this recent speaks for the link
constexpr int64_t kReportsAloneAfterMs = 2000;     // with no feedback for this long the reports' loss is the loss
constexpr int64_t kResponseMostMs = 1000;          // a cut shows a round trip later, but no later than this
constexpr int64_t kLongestStepMs = 1000;           // a gap between two updates counts no longer than this

// ---- the cut, and the drain after it --------------------------------------------------------------------------------
constexpr double kDecreaseFactor = 0.85;           // on overuse, of what got through
constexpr int64_t kCutSpacingMs = 300;             // the least time between two cuts of one queue
constexpr double kLatestLeast = 0.25;              // a first cut reads the latest window, but not below this of the second's
constexpr double kGiveWayBlend = 0.5;              // a new give-way reading's weight against the one before
constexpr int64_t kDrainMs = 600;                  // after a first cut the sender stays under the link at least this long
constexpr int64_t kEncoderCatchUpMs = 200;         // the encoders follow a new target about this late
constexpr double kDrainLeast = 0.3;                // of the link, the least sent while draining
constexpr double kDrainQueueMostMs = 1000.0;       // the queue a drain is planned for, at most
constexpr int64_t kHoldAfterDecreaseMs = 500;      // no growth this soon after a cut

// ---- growth, and the rate where the link gave way -------------------------------------------------------------------
constexpr double kIncreasePerS = 0.08;             // multiplicative growth a second while normal, far from the give-way
constexpr double kNearCapacity = 0.8;              // of the give-way rate, where growth turns to a creep...
constexpr double kCreepBpsPerS = 80000.0;          // ...of this much a second...
constexpr double kSteadyShare = 0.9;               // ...up to this share, where it holds (the encoders swing around it)
constexpr double kProbePerS = 0.015;               // of the give-way rate, the growth a second past the steady share...
constexpr double kProbeDoublesS = 4.0;             // ...doubling every this many seconds, where no cluster can go
constexpr int64_t kProbeForMs = 4000;              // an unfilled estimate holds this long after the give-way
constexpr double kFilledShare = 0.9;               // past the steady share, grow only while this share is sent
constexpr double kRunAheadShare = 1.5;             // the estimate runs no further ahead of what got through than this...
constexpr double kRunAheadBps = 100000.0;          // ...plus this
constexpr double kProbePastGiveWay = 1.25;         // of the give-way rate, the most one cluster through whole raises it to...
constexpr int64_t kProbeConfirmAfterMs = 2000;     // ...until a second one this long after, with no cut between, confirms it
constexpr double kForgetCapacityAbove = 1.1;       // the far end got this share of the give-way rate and more...
constexpr int64_t kForgetCapacityAfterMs = 2000;   // ...for this long (past a burst allowance): the link widened
constexpr double kBucketProofBits = 64000 * 8;     // once forgotten, the far end gets this past it before it counts...
constexpr int64_t kWatchMostMs = 6000;             // ...or this long passes; once a bucket was seen, no larger size meanwhile
constexpr int kBucketStrikesMost = 2;              // a queue while watched doubles the next proof's wait, up to 4 times

// ---- the pace -------------------------------------------------------------------------------------------------------
constexpr double kPaceFactor = 2.5;                // of the target, a burst's pace on a link that never gave way
constexpr double kPaceOverCapacity = 1.2;          // of the give-way rate and of the target, a burst's pace once it did

// ---- loss -----------------------------------------------------------------------------------------------------------
constexpr double kLowLossPct = 2.0;                // grow and probe only below this
constexpr double kHighLossPct = 10.0;              // cut past this while a queue stands or grows...
constexpr double kLossQueueMs = 50.0;              // ...a queue standing: the round trip this far past its least
constexpr double kPastRepairLossPct = 25.0;        // past what the retransmissions repair (30 % of the target)...
constexpr int64_t kPastRepairForMs = 2000;         // ...for this long: cut whatever the delay says
constexpr double kLossCutShare = 0.5;              // a loss cut takes this share of the loss off the estimate
constexpr int64_t kLossCutIntervalMs = 1000;       // one loss cut per loss figure (it covers a second)

// ---- probe clusters -------------------------------------------------------------------------------------------------
constexpr double kProbeFactor = 2.0;               // of the estimate, a cluster's rate
constexpr int kProbeMs = 150;                      // a cluster's length, read from the feedback's windows
constexpr int kReadProbeMs = 60;                   // ...read from its own packets (on a full link it adds only this)
constexpr double kClusterQueuedShare = 0.9;        // of what it left at, arrived under this: it queued
constexpr double kProbeFoundRoom = 1.15;           // of the estimate before it, what got through for room
constexpr double kProbeTakenShare = 0.9;           // of what got through, the new estimate
constexpr double kProbeWholeShare = 0.97;          // of what a window sent, got through: all of it
constexpr int64_t kProbeSlackMs = 300;             // its feedback may come this late past a round trip
constexpr int64_t kProbeFirstIntervalMs = 1000;    // the next after a cut or one that found no room, doubling...
constexpr int64_t kProbeLongestIntervalMs = 3000;  // ...to this
constexpr int64_t kProbeAgainMs = 400;             // the next after one that found room
constexpr int64_t kProbesGoneMs = 2 * kProbeLongestIntervalMs; // no cluster for this long: probes cannot go

} // namespace kortc::webrtc::tuning
