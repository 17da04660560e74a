#include "KoRTCWebRtc/ratecontroller.h"

#include <algorithm>
#include <cmath>

namespace kortc::webrtc {

namespace {

// VP8 on camera pictures looks right from about this many bits per pixel.
constexpr double kBitsPerPixel = 0.04;
// The queue grows or shrinks by more than this (ms of delay per second)
// before the link counts as over- or under-used: a slope over a second, which
// the jitter of a radio or a shaped link hardly moves.
constexpr double kOveruseMsPerS = 30.0;
constexpr int64_t kTrendWindowMs = 1000;
constexpr size_t kTrendMinSamples = 5;
constexpr int64_t kTrendMinSpanMs = 800; // a slope over less is mostly jitter
constexpr double kDecreaseFactor = 0.85;   // of what got through, on overuse
constexpr double kIncreasePerS = 0.08;     // multiplicative growth while normal
constexpr int64_t kHoldAfterDecreaseMs = 500;
constexpr double kNearCapacity = 0.9;      // of the rate the link last gave way at
constexpr double kCreepBpsPerS = 40000.0;  // growth there
constexpr double kForgetCapacityAbove = 1.3;
constexpr double kHighLossPct = 10.0;      // cut above this
constexpr double kLowLossPct = 2.0;        // grow only below this
constexpr int64_t kLossCutIntervalMs = 300;
constexpr double kStepUpMargin = 1.15;     // the step above must fit with this margin
constexpr int64_t kStepUpAfterMs = 3000;   // for this long
constexpr int64_t kStepDownIntervalMs = 1000;

} // namespace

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

int RateController::TargetBps() const
{
    return std::max(m_config.minBps, int(m_estimate) - m_config.audioBps);
}

void RateController::OnTransportFeedback(const TransportFeedback& f)
{
    if (f.packets > 0) {
        // The deltas summed are the change of the one-way delay; its slope over
        // the last second is how fast the queue grows (jitter only wobbles it).
        m_accumulatedDelayMs += f.deltaOfDeltaMs * double(f.packets);
        m_delayHistory.emplace_back(f.atMs, m_accumulatedDelayMs);
        while (!m_delayHistory.empty() && f.atMs - m_delayHistory.front().first > kTrendWindowMs)
            m_delayHistory.pop_front();
        if (m_delayHistory.size() >= kTrendMinSamples
            && m_delayHistory.back().first - m_delayHistory.front().first >= kTrendMinSpanMs) {
            double mt = 0, md = 0;
            for (const auto& [t, d] : m_delayHistory) {
                mt += double(t);
                md += d;
            }
            mt /= double(m_delayHistory.size());
            md /= double(m_delayHistory.size());
            double num = 0, den = 0;
            for (const auto& [t, d] : m_delayHistory) {
                num += (double(t) - mt) * (d - md);
                den += (double(t) - mt) * (double(t) - mt);
            }
            m_delayTrendMsPerS = den > 0 ? num / den * 1000.0 : 0;
        }
    }
    m_usage = m_delayTrendMsPerS > kOveruseMsPerS ? Usage::Over
        : m_delayTrendMsPerS < -kOveruseMsPerS    ? Usage::Under
                                                  : Usage::Normal;
    if (f.packets > 0)
        m_lossPct = f.lossPct;
    update(f.atMs, f.receivedBps);
}

void RateController::OnReceiverReport(const ReceiverReport& r)
{
    m_lossPct = std::clamp(r.fractionLost, 0.0, 1.0) * 100.0;
    if (r.rttMs > 0)
        m_rttMs = r.rttMs;
    update(r.atMs, 0);
}

void RateController::update(int64_t nowMs, double receivedBps)
{
    const int64_t dtMs = m_lastUpdateMs < 0 ? 0 : std::clamp<int64_t>(nowMs - m_lastUpdateMs, 0, 1000);
    m_lastUpdateMs = std::max(m_lastUpdateMs, nowMs);

    // Delay: the queue grows, so less than what got through may go out.
    if (m_usage == Usage::Over) {
        if (nowMs - m_lastDecreaseMs >= std::max<int64_t>(300, int64_t(m_rttMs))) {
            const double base = receivedBps > 0 ? std::min(m_estimate, receivedBps) : m_estimate;
            // Where the link gave way: near it the rate creeps instead of growing.
            m_capacityBps = m_capacityBps > 0 ? 0.5 * m_capacityBps + 0.5 * base : base;
            m_estimate = kDecreaseFactor * base;
            m_lastDecreaseMs = nowMs;
        }
    } else if (m_usage == Usage::Normal && m_lossPct < kLowLossPct && dtMs > 0
               && nowMs - m_lastDecreaseMs >= kHoldAfterDecreaseMs) {
        if (m_capacityBps > 0 && m_estimate > kForgetCapacityAbove * m_capacityBps)
            m_capacityBps = 0; // the link widened
        const bool nearCapacity = m_capacityBps > 0 && m_estimate > kNearCapacity * m_capacityBps;
        const double grown = nearCapacity ? m_estimate + kCreepBpsPerS * double(dtMs) / 1000.0
                                          : m_estimate * std::pow(1.0 + kIncreasePerS, double(dtMs) / 1000.0);
        // Never run far ahead of what the far end really receives.
        const double limit = receivedBps > 0 ? 1.5 * receivedBps + 100000.0 : grown;
        m_estimate = std::max(m_estimate, std::min(grown, limit));
    }

    // Loss: heavy loss halves what it costs; light loss only stops the growth.
    if (m_lossPct > kHighLossPct && nowMs - m_lastLossCutMs >= kLossCutIntervalMs) {
        m_estimate *= 1.0 - 0.5 * m_lossPct / 100.0;
        m_lastLossCutMs = nowMs;
    }

    m_estimate = std::clamp(m_estimate, double(m_config.minBps + m_config.audioBps),
                            double(m_config.maxBps + m_config.audioBps));
    chooseStep(nowMs);
}

void RateController::chooseStep(int64_t nowMs)
{
    const int target = TargetBps();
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
        if (nowMs - m_aboveSinceMs >= kStepUpAfterMs) {
            --m_step;
            m_stepChangedMs = nowMs;
            m_aboveSinceMs = -1;
        }
    } else {
        m_aboveSinceMs = -1;
    }
}

} // namespace kortc::webrtc
