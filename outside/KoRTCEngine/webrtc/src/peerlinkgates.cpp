// The gates a connection's threads share: the pacer's, the repairs'
// budget, the probe's record of what was sent, and a camera track's
// pictures on their way out.

#include "peerlinkimpl.h"

namespace kortc::webrtc {

void PacerGate::SetRates(int paceBps, int estimateBps, int videoBps)
{
    std::lock_guard<std::mutex> lock(mutex);
    pacer.SetRates(paceBps, estimateBps);
    // The target is atomic as well as set under the lock, so it can be read without taking the
    // mutex.
    targetBps = videoBps;
}

FrameChain::Verdict PacerGate::Admit(StreamKind kind, size_t bytes, bool keyFrame, int layer, int64_t nowUs)
{
    std::lock_guard<std::mutex> lock(mutex);
    // The map makes a kind's entry on its first use, so no kind needs setting up. The pacer is
    // asked whether the bytes fit before the chain decides, and the chain has the last word.
    const FrameChain::Verdict v = streams[kind].Admit(keyFrame, layer, pacer.Fits(bytes, layer > 0, nowUs),
                                                             nowUs, keyFrame && pacer.KeyTooLong(bytes));
    if (v == FrameChain::Verdict::Send) {
        // Only a picture let through counts in the pacer's queue. Release takes the same bytes out
        // again if it drops the picture, so both calls must be given the same size.
        pacer.Queued(bytes, keyFrame);
        tally.sent++;
        if (keyFrame) {
            tally.keyFrames++;
            tally.largestKey = std::max(tally.largestKey, bytes);
        }
    } else if (layer > 0) {
        tally.droppedUpper++;
    } else {
        tally.droppedBase++;
    }
    return v;
}

FrameChain::Verdict PacerGate::Release(StreamKind kind, size_t bytes, bool keyFrame, int layer, int64_t waitedUs)
{
    std::lock_guard<std::mutex> lock(mutex);
    const FrameChain::Verdict v = streams[kind].Leave(keyFrame, layer, pacer.Stale(waitedUs));
    if (v != FrameChain::Verdict::Send) {
        pacer.Dropped(bytes);
        // Counts whatever the chain refuses at this point. Such a picture was already counted as
        // sent in Admit and stays in that count.
        tally.droppedLate++;
    }
    return v;
}

void PacerGate::FarEndLost(StreamKind kind)
{
    std::lock_guard<std::mutex> lock(mutex);
    streams[kind].FarEndLost();
}

bool PacerGate::KeyFrameWanted(StreamKind kind, int64_t nowUs)
{
    std::lock_guard<std::mutex> lock(mutex);
    return streams[kind].KeyFrameWanted(nowUs);
}

void PacerGate::Wait(size_t bytes, int64_t nowUs)
{
    // The wait lets go of the mutex while it sleeps, so other threads can still admit pictures,
    // note sound or stop the gate.
    std::unique_lock<std::mutex> lock(mutex);
    const int64_t leaveUs = pacer.Slot(bytes, nowUs);
    tally.mostWaitUs = std::max(tally.mostWaitUs, leaveUs - nowUs);
    if (leaveUs <= nowUs)
        return;
    // Only the difference is carried over to the steady clock: a slot 3000 us after nowUs becomes
    // a deadline 3 ms from here.
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(leaveUs - nowUs);
    // A spurious wake-up goes back to sleep until the deadline. Once the gate is stopped, later
    // waits return at once too.
    cv.wait_until(lock, until, [this] { return stopped; });
}

void PacerGate::Ahead(size_t bytes, int64_t nowUs)
{
    std::lock_guard<std::mutex> lock(mutex);
    pacer.Ahead(bytes, nowUs);
}

void PacerGate::NoteSound(int64_t lagUs, int64_t nowUs)
{
    std::lock_guard<std::mutex> lock(mutex);
    soundLag.Note(lagUs, nowUs);
}

int64_t PacerGate::PictureLagUs(int64_t nowUs)
{
    std::lock_guard<std::mutex> lock(mutex);
    return soundLag.PictureLagUs(nowUs);
}

void PacerGate::HoldUntil(int64_t untilUs)
{
    std::unique_lock<std::mutex> lock(mutex);
    // Read after the lock is taken, so time spent getting it shortens the hold. untilUs must be on
    // the NowUs clock.
    const int64_t nowUs = NowUs();
    if (untilUs <= nowUs)
        return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(untilUs - nowUs);
    cv.wait_until(lock, until, [this] { return stopped; });
}

bool PacerGate::RepairWorth(size_t bytes, int64_t ageUs, int64_t farHoldUs, int64_t nowUs)
{
    std::lock_guard<std::mutex> lock(mutex);
    return pacer.RepairWorth(bytes, ageUs, farHoldUs, nowUs);
}

void PacerGate::Stop()
{
    std::lock_guard<std::mutex> lock(mutex);
    // Set under the mutex, so a thread between testing the flag and falling asleep cannot miss the
    // wake-up.
    stopped = true;
    cv.notify_all();
}

bool RtxGate::Take(size_t bytes, int targetBps, int64_t nowUs)
{
    std::lock_guard<std::mutex> lock(mutex);
    return budget.Take(bytes, targetBps, nowUs);
}

int RtxGate::RecentBps(int64_t nowUs)
{
    std::lock_guard<std::mutex> lock(mutex);
    return budget.RecentBps(nowUs);
}

void ProbeSender::Sending(uint32_t ssrc, uint16_t seq, size_t bytes, int64_t nowUs)
{
    std::lock_guard<std::mutex> lock(mutex);
    recent[next] = {nowUs, ssrc, seq, uint32_t(bytes)};
    next = (next + 1) % kRecent;
}

int64_t ProbeSender::SentAgoUs(const std::vector<uint32_t>& ssrcs, uint16_t seq, int64_t nowUs)
{
    std::lock_guard<std::mutex> lock(mutex);
    // An entry with atUs 0 is an unused slot. If a number matches more than once, the newest
    // sending counts.
    int64_t latest = -1;
    for (const Sent& x : recent)
        if (x.atUs > 0 && x.seq == seq && std::find(ssrcs.begin(), ssrcs.end(), x.ssrc) != ssrcs.end())
            latest = std::max(latest, x.atUs);
    return latest < 0 ? -1 : nowUs - latest;
}

double ProbeSender::RecentBps(int64_t nowUs)
{
    std::lock_guard<std::mutex> lock(mutex);
    double bits = 0;
    for (const Sent& x : recent)
        if (x.atUs > 0 && nowUs - x.atUs <= kRateSpanUs)
            bits += 8.0 * x.bytes;
    // 50 packets of 1250 bytes within the span are 500000 bits over half a second, so 1000000 bps.
    return bits * 1e6 / double(kRateSpanUs);
}

bool ProbeSender::Pick(int64_t nowUs, Sent* out)
{
    std::lock_guard<std::mutex> lock(mutex);
    for (size_t tries = 0; tries < 32; ++tries) {
        // pick carries on from the last call, so successive calls walk back through the newest 32
        // entries and then start over.
        const size_t back = 1 + (pick++ % 32);
        // Adding kRecent keeps the unsigned subtraction from wrapping: with next at 0 and back at
        // 1 this is slot 255, the newest.
        const Sent& x = recent[(next + kRecent - back) % kRecent];
        if (x.atUs > 0 && nowUs - x.atUs >= kSettledUs) {
            *out = x;
            return true;
        }
    }
    return false;
}

void SendTrack::NoteLeave(GstClockTime pts, int64_t atUs)
{
    std::lock_guard<std::mutex> lock(leaveMutex);
    leaveAt.emplace_back(pts, atUs);
    while (leaveAt.size() > 256) // the queue before the payloader let go of older ones
        leaveAt.pop_front();
}

int64_t SendTrack::LeaveAt(GstClockTime pts)
{
    std::lock_guard<std::mutex> lock(leaveMutex);
    // Relies on stamps noted in rising order. With 10, 20 and 30 queued, asking for 20 discards
    // 10, returns 20's time and keeps 30.
    while (!leaveAt.empty() && leaveAt.front().first < pts)
        leaveAt.pop_front();
    if (leaveAt.empty() || leaveAt.front().first != pts)
        return 0;
    const int64_t at = leaveAt.front().second;
    leaveAt.pop_front();
    return at;
}

} // namespace kortc::webrtc
