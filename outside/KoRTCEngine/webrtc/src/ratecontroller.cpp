#include "KoRTCWebRtc/ratecontroller.h"

#include "ratecontrollertuning.h"

#include <algorithm>
#include <cmath>

namespace kortc::webrtc {

// The figures it decides by are in the table.
using namespace tuning;

RateController::RateController(const RateControllerConfig& config)
    : m_config(config), m_estimate(double(config.startBps + config.audioBps))
{
    rebuildSteps();
}

int RateController::NeededBps(const VideoStep& step)
{
    return int(double(step.width) * double(step.height) * double(step.fps) * kBitsPerPixel);
}

void RateController::SetPreference(QosPreference preference)
{
    if (preference == m_preference)
        return;
    const VideoStep current = Step();
    m_preference = preference;
    rebuildSteps();
    // Keep to the step that needs no more than the one in use.
    m_step = m_steps.size() - 1;
    for (size_t i = 0; i < m_steps.size(); ++i)
        if (NeededBps(m_steps[i]) <= NeededBps(current)) {
            m_step = i;
            break;
        }
}

void RateController::SetSource(const VideoStep& source)
{
    if (source == m_config.source || source.width <= 0 || source.height <= 0 || source.fps <= 0)
        return;
    m_config.source = source;
    rebuildSteps();
    m_step = 0;
    chooseStep(m_lastUpdateMs < 0 ? 0 : m_lastUpdateMs);
}

void RateController::rebuildSteps()
{
    const VideoStep s = m_config.source;
    auto even = [](int v) { return std::max(2, v & ~1); };
    std::vector<VideoStep> sizes{{s.width, s.height, s.fps}};
    for (int div = 2; div <= 4; div *= 2)
        if (s.width / div >= 160)
            sizes.push_back({even(s.width / div), even(s.height / div), s.fps});
    const int lowFps = std::max(5, s.fps / 2);
    m_steps.clear();
    if (m_preference == QosPreference::Clarity) {
        for (const auto& size : sizes) {
            m_steps.push_back(size);
            if (lowFps < s.fps)
                m_steps.push_back({size.width, size.height, lowFps});
        }
    } else {
        m_steps = sizes;
        if (lowFps < s.fps)
            m_steps.push_back({sizes.back().width, sizes.back().height, lowFps});
    }
    m_step = std::min(m_step, m_steps.size() - 1);
}

int RateController::VideoShareOf(double estimateBps) const
{
    return std::max(m_config.minBps, int(estimateBps) - m_config.audioBps);
}

int RateController::TargetBps() const
{
    const bool draining = m_lastUpdateMs >= 0 && m_lastUpdateMs < m_drainUntilMs;
    return VideoShareOf(draining ? std::min(m_estimate, m_drainBps) : m_estimate);
}

int RateController::PacingBps() const
{
    // The estimate's share, not a drain's lower target: the drain is the
    // encoders' to keep, and a key frame or the pictures let go before the
    // cut, paced at it, waited here twice the link's time.
    const int target = VideoShareOf(m_estimate);
    // A key frame at a multiple of the target overfilled a link that had
    // given way, and the sound waited behind it in the link's queue; held
    // here instead, mostly the pictures wait. Paced at the give-way rate
    // itself, read low after a queue's late word, pictures waited far longer
    // than the link needed.
    if (m_capacityBps > 0)
        return std::max(int(kPaceOverCapacity * target), int(kPaceOverCapacity * m_capacityBps) - m_config.audioBps);
    return int(kPaceFactor * target);
}

void RateController::OnTransportFeedback(const TransportFeedback& f)
{
    // First: a probe this ends takes its queue with it.
    probeFeedback(f);
    if (f.packets > 0) {
        const double w = double(f.packets) / (double(f.packets) + kDeltaPackets);
        m_deltaOfDeltaMs = w * f.deltaOfDeltaMs + (1.0 - w) * m_deltaOfDeltaMs;
    }
    double receivedBps = 0;
    if (f.packets > 0) {
        m_lastFeedbackMs = f.atMs;
        m_feedback.push_back({f.atMs, f.sentBps, f.receivedBps, f.lossPct, f.packets});
        while (!m_feedback.empty() && f.atMs - m_feedback.front().atMs > kTrendWindowMs)
            m_feedback.pop_front();
        double packets = 0, loss = 0, rate = 0, sent = 0;
        for (const auto& x : m_feedback) {
            packets += x.packets;
            loss += x.lossPct * x.packets;
            rate += x.receivedBps * x.packets;
            sent += x.sentBps * x.packets;
        }
        m_lossPct = packets > 0 ? loss / packets : 0;
        receivedBps = packets > 0 ? rate / packets : 0;
        m_sentBps = packets > 0 ? sent / packets : 0;
        // A short window that took a burst reads far above what was sent;
        // over the second no more can arrive than left.
        if (m_sentBps > 0)
            receivedBps = std::min(receivedBps, m_sentBps);
        m_receivedBps = receivedBps;
        m_latestReceivedBps = std::min(f.receivedBps, f.sentBps > 0 ? f.sentBps : f.receivedBps);
        m_latestQueuedBps = f.queuedBps;
    }
    // The delay growth the far end saw, summed with a memory of about
    // kGrowthMemoryMs: a queue that fills slowly (a few per cent past the
    // link) grows the one-way delay by too little per packet for the
    // smoothed growth to tell, but adds up. A drain takes it back down.
    if (f.packets > 0) {
        const double dt = m_lastFeedbackGrowthMs < 0 ? 0 : double(std::max<int64_t>(0, f.atMs - m_lastFeedbackGrowthMs));
        m_lastFeedbackGrowthMs = f.atMs;
        m_growthMs = std::max(0.0, m_growthMs * std::exp(-dt / kGrowthMemoryMs) + f.deltaOfDeltaMs * f.packets);
    }
    // A queue filling on the link lets through less than is sent; a loaded
    // host's late reads only move the delay.
    const bool shortOfSent = m_sentBps > 0 && m_receivedBps < kQueueShortfall * m_sentBps * (1.0 - m_lossPct / 100.0);
    const bool growing = m_growthMs > kGrowthOverMs && m_deltaOfDeltaMs > -kDrainingDeltaMs && shortOfSent;
    const bool queueOver = queueOverused(f.atMs) || growing;
    const Usage raw = m_deltaOfDeltaMs > kOveruseDeltaMs || queueOver ? Usage::Over
        : m_deltaOfDeltaMs < -kOveruseDeltaMs                         ? Usage::Under
                                                                      : Usage::Normal;
    // Overuse counts once it lasts: one late burst is jitter.
    if (raw == Usage::Over) {
        if (m_overSinceMs < 0)
            m_overSinceMs = f.atMs;
        m_usage = f.atMs - m_overSinceMs >= kOveruseForMs ? Usage::Over : Usage::Normal;
    } else {
        m_overSinceMs = -1;
        m_usage = raw;
    }
    update(f.atMs, receivedBps);
}

bool RateController::capped() const
{
    const double wanted = std::min<double>(m_config.maxBps, kStepUpMargin * NeededBps(m_steps.front()));
    return m_step > 0 || VideoShareOf(m_estimate) < wanted;
}

ProbeCluster RateController::ProbeDue(int64_t nowMs)
{
    if (m_probe.id != 0) {
        if (nowMs <= m_probe.atMs + m_probe.durationMs + responseMs() + kProbeSlackMs)
            return {};
        endProbe(false);
    }
    const bool draining = nowMs < m_drainUntilMs;
    // Not into a queue that builds already: it would only grow.
    const bool filling = m_growthMs > kFillingShare * kGrowthOverMs || m_deltaOfDeltaMs > kFillingShare * kOveruseDeltaMs;
    if (nowMs < m_nextProbeMs || draining || filling || m_usage == Usage::Over || m_lossPct >= kLowLossPct
        || nowMs - m_lastFeedbackMs > kFeedbackFreshMs || nowMs - m_lastDecreaseMs < kHoldAfterDecreaseMs || !capped())
        return {};
    const double top = double(m_config.maxBps + m_config.audioBps);
    const double bps = std::min(kProbeFactor * m_estimate, top);
    if (bps < kProbeFoundRoom * m_estimate)
        return {};
    m_probe = {++m_probeCount, nowMs, int(bps), m_packetFeedback ? kReadProbeMs : kProbeMs};
    m_lastProbeMs = nowMs;
    m_probeCarriedBps = 0;
    m_probeOverused = false;
    m_probeShort = false;
    return m_probe;
}

void RateController::probeFeedback(const TransportFeedback& f)
{
    if (m_probe.id == 0 || f.packets <= 0 || f.atMs < m_probe.atMs + m_probe.durationMs / 2)
        return;
    if (f.atMs > m_probe.atMs + m_probe.durationMs + responseMs() + kProbeSlackMs) {
        endProbe(false);
        return;
    }
    // Its own packets tell (OnProbeReading); the window mixes in the media's.
    if (m_packetFeedback)
        return;
    // The latest window alone: the second's figure holds the time before.
    const double carried = std::min(f.receivedBps, f.sentBps > 0 ? f.sentBps : f.receivedBps);
    if (f.deltaOfDeltaMs > kOveruseDeltaMs)
        m_probeOverused = true;
    // A window that holds the cluster and media around it reads below the
    // cluster's own rate; when all of it got through at the pace it left,
    // the cluster's packets did at theirs.
    const bool whole = f.sentBps >= kProbeFoundRoom * m_estimate && f.receivedBps >= kProbeWholeShare * f.sentBps
        && f.lossPct < kLowLossPct;
    const double measured = whole ? std::max(carried, double(m_probe.bps) * std::min(1.0, f.receivedBps / f.sentBps)) : carried;
    m_probeCarriedBps = std::max(m_probeCarriedBps, carried);
    if (f.sentBps > 0 && f.receivedBps < kProbeWholeShare * f.sentBps)
        m_probeShort = true;
    if (m_probeOverused || measured < kProbeFoundRoom * m_estimate)
        return;
    const double taken = std::min(kProbeTakenShare * measured, double(m_probe.bps));
    const bool bounded = probeBounded(f.atMs, taken, measured);
    const double raised = bounded ? kProbePastGiveWay * m_capacityBps : taken;
    if (raised <= m_estimate)
        return;
    m_estimate = std::min(raised, double(m_config.maxBps + m_config.audioBps));
    if (!bounded)
        m_probeRaisedMs = f.atMs;
    endProbe(!bounded);
}

void RateController::OnProbeReading(const ProbeReading& r)
{
    if (m_probe.id == 0)
        return;
    m_probeOverused = false; // the reading says what its queue meant
    if (!r.valid) {
        endProbe(false);
        return;
    }
    const double lossPct = r.packets > 0 ? 100.0 * r.lost / r.packets : 0.0;
    // Less arrived than left: the cluster queued on a full link, whose rate
    // its arrivals measured. Loss alone says nothing of the rate.
    if (r.receivedBps < kClusterQueuedShare * r.sentBps && r.receivedBps > 0) {
        // That is where it gives way, and the estimate goes to its steady
        // share of it, up or down. Unless that is well above the estimate
        // (the link widened), the next cluster waits its interval: taken as
        // room, a reading a few per cent over the last one would send the
        // next cluster soon into the same full link.
        // Through a burst allowance, the first of its packets came at the
        // cluster's pace and the rest at the link's: together they read
        // above where the link gives way. Once a bucket was seen, one such
        // reading past the give-way rate known moves it only a little (a
        // link that widened a little is found over a few clusters; one that
        // widened much lets a cluster through whole).
        const double known = m_capacityBps > 0 ? m_capacityBps : watching() ? m_watchedCapacityBps : 0.0;
        // While watched, a reading under the estimate the proof raised says
        // the link is not as wide as that.
        const bool narrower = watching() && r.receivedBps < m_estimate;
        const bool bucket = m_bucketStrikes > 0 || narrower;
        const bool above = bucket && known > 0 && r.receivedBps > kForgetCapacityAbove * known;
        const double gaveWay = above ? kForgetCapacityAbove * known : r.receivedBps;
        m_capacityBps = gaveWay;
        m_boundedProbeMs = -1;
        if (narrower)
            m_bucketStrikes = std::min(m_bucketStrikes + 1, kBucketStrikesMost);
        m_watchSinceMs = -1;
        const double steady = std::min(kSteadyShare * gaveWay, double(m_probe.bps));
        const bool widened = !above && steady >= kProbeFoundRoom * m_estimate;
        if (steady > m_estimate && !above)
            m_probeRaisedMs = r.atMs;
        m_estimate = std::clamp(steady, double(m_config.minBps + m_config.audioBps),
                                double(m_config.maxBps + m_config.audioBps));
        endProbe(widened);
        return;
    }
    // All of it arrived as it left: the link carried at least that (no
    // more than left, nor than arrived).
    const double carried = std::min(r.sentBps, r.receivedBps);
    if (carried >= kProbeFoundRoom * m_estimate && lossPct < kLowLossPct) {
        // Past where the link gave way, a burst allowance may have carried
        // it: the estimate goes a little past, the give-way rate stays, and
        // the next cluster waits as after one that found none (each one
        // takes the bucket's tokens, and a few in a row fill the queue).
        const double taken = std::min(kProbeTakenShare * carried, double(m_probe.bps));
        const bool bounded = probeBounded(r.atMs, taken, carried);
        const double raised = bounded ? kProbePastGiveWay * m_capacityBps : taken;
        if (raised > m_estimate)
            m_estimate = std::min(raised, double(m_config.maxBps + m_config.audioBps));
        if (!bounded)
            m_probeRaisedMs = r.atMs;
        endProbe(!bounded);
        return;
    }
    endProbe(false);
}

bool RateController::probeBounded(int64_t atMs, double taken, double carried)
{
    if (m_capacityBps <= 0 || taken <= kProbePastGiveWay * m_capacityBps)
        return false;
    const bool standing = m_boundedProbeMs >= 0 && m_lastDecreaseMs < m_boundedProbeMs;
    // Each queue that followed such a confirmation before makes the next wait
    // longer: the bucket refills while the encoders leave it room.
    const int64_t confirmAfterMs = kProbeConfirmAfterMs << std::min(m_bucketStrikes, kBucketStrikesMost);
    if (standing && atMs - m_boundedProbeMs >= confirmAfterMs) {
        // Confirmed: the link widened, unless the queue says otherwise soon.
        if (carried > kForgetCapacityAbove * m_capacityBps) {
            watchForgotten(atMs, m_capacityBps);
            m_capacityBps = 0;
        }
        m_boundedProbeMs = -1;
        return false;
    }
    if (!standing)
        m_boundedProbeMs = atMs;
    return true;
}

void RateController::watchForgotten(int64_t nowMs, double capacityBps)
{
    m_watchedCapacityBps = capacityBps;
    m_watchSinceMs = nowMs;
    m_watchExcessBits = 0;
}

void RateController::endProbe(bool carried)
{
    const int64_t at = m_probe.atMs + m_probe.durationMs;
    // The probe's own queue and its excess over what got through are its
    // result, told already: the figures after it start afresh.
    m_growthMs = 0;
    m_feedback.clear();
    // One that filled the link (its delay grew, and less got through than
    // left) measured it: the give-way memory is that.
    if (!carried && m_probeOverused && m_probeShort && m_probeCarriedBps > 0) {
        m_capacityBps = m_probeCarriedBps;
        m_estimate = std::max(double(m_config.minBps + m_config.audioBps),
                              std::min(m_estimate, kSteadyShare * m_probeCarriedBps));
    }
    if (carried) {
        m_probeIntervalMs = 0;
        m_nextProbeMs = at + kProbeAgainMs;
    } else {
        m_probeIntervalMs = m_probeIntervalMs == 0 ? kProbeFirstIntervalMs
                                                   : std::min(kProbeLongestIntervalMs, 2 * m_probeIntervalMs);
        m_nextProbeMs = at + m_probeIntervalMs;
    }
    m_probe = {};
}

void RateController::OnReceiverReport(const ReceiverReport& r)
{
    m_reportLossPct = std::clamp(r.fractionLost, 0.0, 1.0) * 100.0;
    if (r.atMs - m_lastFeedbackMs > kReportsAloneAfterMs)
        m_lossPct = m_reportLossPct;
    if (r.rttMs > 0) {
        m_rttMs = r.rttMs;
        m_minRttMs = m_minRttMs < 0 ? r.rttMs : std::min(m_minRttMs, r.rttMs);
        const double queue = r.rttMs - m_minRttMs;
        m_queueGrowing = queue > m_queueMs + kQueueGrowingMs;
        m_queueMs = queue;
        // The queue alone can say overuse: each report counts once.
        if (queueOverused(r.atMs))
            m_usage = Usage::Over;
    }
    // What got through, while the feedback still tells it.
    update(r.atMs, r.atMs - m_lastFeedbackMs <= kFeedbackFreshMs ? m_receivedBps : 0);
    if (m_usage == Usage::Over && m_deltaOfDeltaMs <= kOveruseDeltaMs)
        m_usage = Usage::Normal;
    m_queueGrowing = false;
}

int64_t RateController::responseMs() const
{
    // A cut shows in the far end's word a round trip later. The reports'
    // round trip read seconds on a loaded machine with the wire empty: past
    // a second it would hold the next cut back from a real queue.
    return std::min<int64_t>(kResponseMostMs, int64_t(m_rttMs));
}

bool RateController::queueOverused(int64_t nowMs) const
{
    // With transport feedback coming, the far end's own arrival times tell
    // of a queue on the link first. The reports' round trip also holds the
    // time both hosts take over their RTCP: on a loaded machine it grew by
    // seconds with the wire empty, and cut after cut followed. It counts
    // then only when the far end gets less than is sent.
    if (nowMs - m_lastFeedbackMs <= kFeedbackFreshMs
        && !(m_sentBps > 0 && m_receivedBps < kShortfall * m_sentBps))
        return false;
    // A long queue that the far end sees draining (the delay falls packet by
    // packet) was answered already: the round trip says what it was half a
    // second ago, and cutting again for it drives the rate far below the link.
    if (m_deltaOfDeltaMs < -kDrainingDeltaMs)
        return false;
    return m_queueMs > kQueueFullMs || (m_queueMs > kQueueOverMs && m_queueGrowing);
}

void RateController::update(int64_t nowMs, double receivedBps)
{
    const int64_t dtMs = m_lastUpdateMs < 0 ? 0 : std::clamp<int64_t>(nowMs - m_lastUpdateMs, 0, kLongestStepMs);
    m_lastUpdateMs = std::max(m_lastUpdateMs, nowMs);

    // A forgotten give-way rate is proven gone once the far end got more past
    // it than a burst allowance holds; a still picture never sends that
    // much, and after a while the watch ends without.
    if (watching()) {
        m_watchExcessBits += std::max(0.0, receivedBps - m_watchedCapacityBps) * double(dtMs) / 1000.0;
        if (m_watchExcessBits >= kBucketProofBits) {
            m_watchSinceMs = -1;
            m_bucketStrikes = 0;
        } else if (nowMs - m_watchSinceMs >= kWatchMostMs) {
            m_watchSinceMs = -1;
        }
    }

    // A probe's own queue drains when the cluster ends: it says only that
    // the link has no more room, which the probe's result tells.
    const bool probeQueue = m_probe.id != 0 && nowMs <= m_probe.atMs + m_probe.durationMs + responseMs() + kProbeSlackMs;
    // Delay: the queue grows, so less than what got through may go out.
    if (m_usage == Usage::Over && probeQueue) {
        m_probeOverused = true;
    } else if (m_usage == Usage::Over) {
        if (nowMs - m_lastDecreaseMs >= std::max<int64_t>(kCutSpacingMs, responseMs())) {
            // What got through is what the link carries. The far end's word
            // lags by the queue it tells of, so the overuse goes on for a
            // while after a cut: cut from what got through, never from the
            // last cut, or each report of the same queue cuts again.
            const double base = receivedBps > 0 ? receivedBps : m_estimate;
            // The first cut of a queue: the link runs full, and the latest
            // window's arrivals are what it carries; the second's figure
            // still holds the time before the link gave way, and a cut from
            // it stays above the link. Later cuts take the second's figure,
            // by then all of the narrowed link (the latest window after a cut
            // holds only what the cut let out). Not far below the second's
            // figure, as one short window can read low, unless the feedback's
            // own packets were seen to queue: their arrivals are the link's
            // rate however far it narrowed.
            const bool first = nowMs - m_lastDecreaseMs > kTrendWindowMs;
            const double latest = m_latestQueuedBps > 0 ? m_latestQueuedBps : m_latestReceivedBps;
            const double least = m_latestQueuedBps > 0 ? 0.0 : kLatestLeast;
            const double carried = first && receivedBps > 0 && latest > 0
                ? std::clamp(latest, least * receivedBps, receivedBps)
                : base;
            m_estimate = std::min(m_estimate, kDecreaseFactor * carried);
            // Where the link gave way: near it the rate creeps instead of growing.
            // A queue still grows, so the link runs full and the latest window's
            // arrivals are its rate; the second's figure may still hold the time
            // before it narrowed, and an estimate that climbs back to it fills
            // the link while the encoders happen to stay under their target.
            // Only the first cut of a queue reads it: the latest window of a
            // later one holds what the cut (and its drain) let out, not what
            // the link carries, and the second's figure mixes that with the
            // time before the link narrowed.
            const double full = latest > 0 ? std::clamp(latest, least * base, base) : base;
            if (first || m_capacityBps <= 0)
                m_capacityBps = m_capacityBps > 0 ? (1.0 - kGiveWayBlend) * m_capacityBps + kGiveWayBlend * full : full;
            if (watching()) {
                // The queue came before the link proved wider: a burst
                // allowance let the clusters through. Its arrivals say where
                // the link gives way; the next proof waits longer.
                m_bucketStrikes = std::min(m_bucketStrikes + 1, kBucketStrikesMost);
                m_watchSinceMs = -1;
            }
            if (first) {
                // After a drop the link is probed again soon: a cut may have
                // been a moment's, and a link that narrowed may widen.
                m_probeIntervalMs = 0;
                m_nextProbeMs = std::max(m_nextProbeMs, nowMs + kProbeFirstIntervalMs);
                // The queue so far, and what the encoders add before they follow.
                const double over = m_sentBps > carried ? m_sentBps / carried - 1.0 : 0.0;
                const double queueMs = std::min(kDrainQueueMostMs, m_growthMs + over * double(kEncoderCatchUpMs));
                const double share = std::clamp(1.0 - queueMs / double(kDrainMs), kDrainLeast, kDecreaseFactor);
                m_drainBps = share * carried;
                // Long enough for the whole queue at that rate.
                const double drainMs = std::max(double(kDrainMs), queueMs / (1.0 - share));
                m_drainUntilMs = nowMs + kEncoderCatchUpMs + int64_t(drainMs);
            }
            m_lastDecreaseMs = nowMs;
            // The growth so far is answered; what builds after the cut counts anew.
            m_growthMs = 0;
        }
    } else if (m_usage == Usage::Normal && m_lossPct < kLowLossPct && dtMs > 0
               && nowMs - m_lastDecreaseMs >= kHoldAfterDecreaseMs) {
        // Only what got through says the link widened: an estimate the
        // encoders leave unused (a still picture) rose past the give-way rate
        // unchecked, and the next key frame or busy picture found the old cap.
        if (m_capacityBps > 0 && receivedBps > kForgetCapacityAbove * m_capacityBps) {
            if (m_widerSinceMs < 0)
                m_widerSinceMs = nowMs;
            if (nowMs - m_widerSinceMs >= kForgetCapacityAfterMs) {
                watchForgotten(nowMs, m_capacityBps);
                m_capacityBps = 0;
                m_widerSinceMs = -1;
            }
        } else {
            m_widerSinceMs = -1;
        }
        const bool nearCapacity = m_capacityBps > 0 && m_estimate > kNearCapacity * m_capacityBps;
        const double steadyBps = kSteadyShare * m_capacityBps;
        // Back up to the steady share briskly; past it only slowly, so the
        // queue a few per cent too much builds is seen while it is short (at
        // the brisk pace it fills, sound and all, before it shows), however
        // long ago the link gave way. The longer the probe goes on without a
        // queue, the likelier the link widened: it speeds up.
        const bool probing = nearCapacity && m_estimate >= steadyBps;
        // The probe tests the link only where the sender fills the estimate;
        // else the estimate holds. Once the give-way is long past, a smaller
        // step waiting for the estimate (cut deep by a queue's late word)
        // gets there at the probe's first pace: the larger step's pictures
        // then test the link.
        const bool untested = probing && m_sentBps < kFilledShare * m_estimate;
        if (!probing)
            m_probeSinceMs = -1;
        else if (m_probeSinceMs < 0)
            m_probeSinceMs = nowMs;
        else if (untested)
            m_probeSinceMs += dtMs; // held, the probe has not gone on
        const double probeS = probing ? double(nowMs - m_probeSinceMs) / 1000.0 : 0;
        const double creepBpsPerS = probing ? kProbePerS * m_capacityBps * (1.0 + probeS / kProbeDoublesS) : kCreepBpsPerS;
        double grown = nearCapacity ? m_estimate + creepBpsPerS * double(dtMs) / 1000.0
                                    : m_estimate * std::pow(1.0 + kIncreasePerS, double(dtMs) / 1000.0);
        if (nearCapacity && m_estimate < steadyBps)
            grown = std::min(grown, steadyBps);
        // Where probe clusters go, they test the link past the steady share
        // and re-measure where it gives way; creeping on as well would run
        // the estimate into the link's queue every few seconds. The creep is
        // for a link whose probes cannot go.
        const bool probesGo = m_lastProbeMs >= 0 && nowMs - m_lastProbeMs <= kProbesGoneMs;
        if (probing && !untested && probesGo)
            grown = m_estimate;
        if (untested) {
            const double stepUpBps = m_step > 0
                ? std::ceil(m_config.audioBps + kStepUpMargin * NeededBps(m_steps[m_step - 1]))
                : 0.0;
            grown = nowMs - m_lastDecreaseMs < kProbeForMs
                ? m_estimate
                : std::min(m_estimate + kProbePerS * m_capacityBps * double(dtMs) / 1000.0,
                           std::max(m_estimate, stepUpBps));
        }
        // Never run far ahead of what the far end really receives.
        const double limit = receivedBps > 0 ? kRunAheadShare * receivedBps + kRunAheadBps : grown;
        m_estimate = std::max(m_estimate, std::min(grown, limit));
    }

    // Loss: heavy loss halves what it costs where the queue confirms it,
    // or where it lasts past what the repair covers; light loss (and random
    // loss on a flat delay) only stops the growth.
    if (m_lossPct <= kPastRepairLossPct)
        m_pastRepairSinceMs = -1;
    else if (m_pastRepairSinceMs < 0)
        m_pastRepairSinceMs = nowMs;
    const bool queued = m_deltaOfDeltaMs > kFillingShare * kOveruseDeltaMs || m_growthMs > kFillingShare * kGrowthOverMs
        || m_queueMs > kLossQueueMs || m_usage == Usage::Over;
    const bool pastRepair = m_pastRepairSinceMs >= 0 && nowMs - m_pastRepairSinceMs >= kPastRepairForMs;
    if (m_lossPct > kHighLossPct && (queued || pastRepair)
        && nowMs - m_lastLossCutMs >= kLossCutIntervalMs + responseMs()) {
        m_estimate *= 1.0 - kLossCutShare * m_lossPct / 100.0;
        m_lastLossCutMs = nowMs;
    }

    m_estimate = std::clamp(m_estimate, double(m_config.minBps + m_config.audioBps),
                            double(m_config.maxBps + m_config.audioBps));
    chooseStep(nowMs);
}

void RateController::chooseStep(int64_t nowMs)
{
    // The steps follow the estimate: a drain is over before a new size would show.
    const int target = VideoShareOf(m_estimate);
    if (m_step + 1 < m_steps.size() && target < NeededBps(m_steps[m_step])) {
        if (nowMs - m_stepChangedMs < kStepDownIntervalMs)
            return;
        // Straight to the step that fits; the last one always does.
        size_t next = m_step;
        while (next + 1 < m_steps.size() && target < NeededBps(m_steps[next]))
            ++next;
        m_step = next;
        m_stepChangedMs = nowMs;
        m_aboveSinceMs = -1;
        return;
    }
    if (m_step == 0)
        return;
    if (double(target) >= kStepUpMargin * NeededBps(m_steps[m_step - 1])) {
        if (m_aboveSinceMs < 0)
            m_aboveSinceMs = nowMs;
        const bool probed = m_probeRaisedMs >= m_aboveSinceMs - kStepUpAfterMs;
        // Once a bucket was seen, a larger size's key frame into a link it
        // only seemed to widen froze the picture: it waits for the proof (the
        // time still counts).
        const bool unproven = watching() && m_bucketStrikes > 0;
        if (!unproven && nowMs - m_aboveSinceMs >= (probed ? kStepUpAfterProbeMs : kStepUpAfterMs)) {
            --m_step;
            while (probed && m_step > 0 && double(target) >= kStepUpMargin * NeededBps(m_steps[m_step - 1]))
                --m_step;
            m_stepChangedMs = nowMs;
            m_aboveSinceMs = -1;
        }
    } else {
        m_aboveSinceMs = -1;
    }
}

} // namespace kortc::webrtc
