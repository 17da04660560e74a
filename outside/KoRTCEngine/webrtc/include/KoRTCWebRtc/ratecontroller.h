#pragma once

// The sender's target bitrate from what the link reports back: transport-wide
// feedback (the growth of the one-way delay and the loss it shows) and RTCP
// receiver reports (loss and round trip). Pure logic: every input carries its
// own time, so tables of feedback sequences drive it in tests.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace kortc::webrtc {

// What the user prefers when the link is short (SetNetworkQosParam's
// preference): smooth pictures keep their frame rate and give up size first,
// clear pictures keep their size and give up frame rate first.
enum class QosPreference { Smooth = 1, Clarity = 2 };

// One transport-wide feedback summary (GStreamer's twcc-stats): figures over
// the latest window of packets the far end saw (windows overlap).
struct TransportFeedback {
    int64_t atMs = 0;
    double sentBps = 0;          // what left this end in the window
    double receivedBps = 0;      // what reached the far end in the window
    double lossPct = 0;          // packets of the window that never arrived, 0..100
    double deltaOfDeltaMs = 0;   // mean growth of the one-way delay per packet (ms)
    int packets = 0;             // packets the far end reported (0: no delay figures)
    // Where this feedback's own packets queued on the link (arriving slower
    // than they left, by the far end's time for each): the rate they arrived
    // at, the link's. 0: they did not, or were not told of one by one.
    double queuedBps = 0;
};

struct ReceiverReport {
    int64_t atMs = 0;
    double fractionLost = 0; // 0..1 since the last report
    double rttMs = 0;
};

// A format the encoder runs at.
struct VideoStep {
    int width = 0;
    int height = 0;
    int fps = 0;
    bool operator==(const VideoStep& o) const { return width == o.width && height == o.height && fps == o.fps; }
    bool operator!=(const VideoStep& o) const { return !(*this == o); }
};

// A short burst the link sends above the estimate to learn whether the link
// carries more than the encoders now fill: repairs of recent packets sent at
// `bps` (all that leaves, sound included) for `durationMs`.
struct ProbeCluster {
    int id = 0;
    int64_t atMs = 0;
    int bps = 0;
    int durationMs = 0;
};

// What a probe cluster's own packets showed (clusterreading.h).
struct ProbeReading {
    int64_t atMs = 0;
    bool valid = false;     // enough of it came to measure
    int packets = 0;
    int lost = 0;
    double sentBps = 0;     // the rate it left at
    double receivedBps = 0; // the rate it arrived at
};

struct RateControllerConfig {
    int minBps = 100000;      // never asked to go below (video)
    int startBps = 1200000;
    int maxBps = 2500000;
    int audioBps = 40000;     // sound with its packet overhead, taken off the estimate
    VideoStep source{1280, 720, 25};
};

class RateController final {
public:
    explicit RateController(const RateControllerConfig& config = {});

    void OnTransportFeedback(const TransportFeedback& feedback);
    void OnReceiverReport(const ReceiverReport& report);
    // A probe to send now, if one is due (taken as sent once returned);
    // id 0: none. The far end's feedback on it raises the estimate.
    ProbeCluster ProbeDue(int64_t nowMs);
    // The probe under way, id 0 when none.
    const ProbeCluster& Probe() const { return m_probe; }
    // The far end tells of each packet: a cluster's own packets then read
    // the link (OnProbeReading), and clusters are shorter.
    void PacketFeedback() { m_packetFeedback = true; }
    void OnProbeReading(const ProbeReading& reading);
    void SetPreference(QosPreference preference);
    // The size and rate the camera gives; the steps are made from it.
    void SetSource(const VideoStep& source);

    // What the video encoders together may send (bits per second).
    int TargetBps() const;
    // The whole estimate of the link, sound included.
    int EstimateBps() const { return int(m_estimate); }
    // How fast the video's packets may leave in a burst (a key frame): well
    // above the target while the link has not given way, little faster than
    // it carried then once it has (the sound shares its queue).
    int PacingBps() const;
    // Where the link last gave way (bps, sound included), 0 while it never
    // did or since it widened.
    int CapacityBps() const { return int(m_capacityBps); }
    VideoStep Step() const { return m_steps[m_step]; }
    QosPreference Preference() const { return m_preference; }
    // Of the packets sent over the last second, the share the far end never
    // got (percent).
    double LossPct() const { return m_lossPct; }
    // Bits per second a step needs to look right.
    static int NeededBps(const VideoStep& step);
    // The steps from the source down, in the order the preference takes them.
    const std::vector<VideoStep>& Steps() const { return m_steps; }

    enum class Usage { Normal, Over, Under };
    Usage DelayUsage() const { return m_usage; }

private:
    void rebuildSteps();
    bool queueOverused(int64_t nowMs) const;
    // What of an estimate the video may take (the sound's share off).
    int VideoShareOf(double estimateBps) const;
    int64_t responseMs() const;
    void update(int64_t nowMs, double receivedBps);
    void chooseStep(int64_t nowMs);
    void probeFeedback(const TransportFeedback& f);
    void endProbe(bool carried);
    // A cluster that came through whole, read as `carried` (`taken` of it):
    // whether it stays bounded by the give-way rate (not yet confirmed).
    bool probeBounded(int64_t atMs, double taken, double carried);
    // The encoders would use more than the estimate gives them.
    bool capped() const;
    void watchForgotten(int64_t nowMs, double capacityBps);
    bool watching() const { return m_watchSinceMs >= 0; }

    RateControllerConfig m_config;
    QosPreference m_preference = QosPreference::Clarity;
    std::vector<VideoStep> m_steps;
    size_t m_step = 0;

    double m_estimate;                 // whole link (bps)
    double m_deltaOfDeltaMs = 0;       // smoothed growth of the delay per packet
    double m_growthMs = 0;             // the delay growth the far end saw of late, summed
    int64_t m_lastFeedbackGrowthMs = -1;
    double m_minRttMs = -1;            // the round trip of an empty queue
    double m_queueMs = 0;              // the round trip beyond it, at the last report
    bool m_queueGrowing = false;       // the last report found the queue longer than the one before
    struct Sample {
        int64_t atMs;
        double sentBps;
        double receivedBps;
        double lossPct;
        int packets;
    };
    std::deque<Sample> m_feedback;     // the last second: one feedback covers a few packets only
    int64_t m_overSinceMs = -1;
    int64_t m_lastFeedbackMs = -1000000;
    double m_reportLossPct = 0;        // RTCP's, used while no transport feedback comes
    Usage m_usage = Usage::Normal;
    double m_lossPct = 0;              // over the last second
    double m_sentBps = 0;              // what left over the last second, by the feedback
    double m_receivedBps = 0;          // what the far end got of it
    double m_latestReceivedBps = 0;    // ...in the latest feedback's window alone
    double m_latestQueuedBps = 0;      // the link's rate where the latest feedback's packets queued on it
    int64_t m_drainUntilMs = -1;       // after a queue's first cut: sent under the link until then
    double m_drainBps = 0;             // ...at this rate, sound included
    int64_t m_lastUpdateMs = -1;
    int64_t m_lastDecreaseMs = -1000000;
    int64_t m_lastLossCutMs = -1000000;
    int64_t m_pastRepairSinceMs = -1;  // loss past what the repair covers since then
    int64_t m_widerSinceMs = -1;       // the far end got well past the give-way rate since then
    int64_t m_boundedProbeMs = -1;     // a cluster came through whole past the give-way rate then, unconfirmed
    // A give-way rate forgotten on a short proof (a cluster, two seconds'
    // delivery) that a burst allowance could have given: watched until the
    // far end got more past it than a bucket holds.
    double m_watchedCapacityBps = 0;
    int64_t m_watchSinceMs = -1;
    double m_watchExcessBits = 0;
    int m_bucketStrikes = 0;           // queues that came while watched: the next proof waits longer
    int64_t m_stepChangedMs = -1000000;
    int64_t m_aboveSinceMs = -1;       // the estimate has been enough for the step above since then
    double m_rttMs = 100;
    double m_capacityBps = 0;          // what got through when the link last gave way
    int64_t m_probeSinceMs = -1;       // past that rate since then
    // Probe clusters: the one under way, what its feedback showed got
    // through, and when the next may go (sooner after one that found room).
    ProbeCluster m_probe;
    int m_probeCount = 0;
    int64_t m_lastProbeMs = -1;        // the latest cluster's start
    double m_probeCarriedBps = 0;
    bool m_probeOverused = false;
    bool m_probeShort = false;         // a feedback on it got less than left
    int64_t m_nextProbeMs = 0;
    int64_t m_probeIntervalMs = 0;
    int64_t m_probeRaisedMs = -1000000; // a probe last raised the estimate then
    bool m_packetFeedback = false;
};

} // namespace kortc::webrtc
