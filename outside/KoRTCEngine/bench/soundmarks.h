#pragma once

// Capture stamps for sound: short chirps mixed into what a microphone plays
// at known places, found again in what the far speaker played by their
// normalised correlation with the chirp. With the two file-backed devices'
// frame times (when each frame was read and written, DeviceEntry::times)
// every chirp found is one mouth-to-ear delay. Rising and falling chirps
// take turns: the two hardly correlate, so a late chirp is never taken for
// the next one.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kortc::bench {

constexpr size_t kMarkSamples = 1920; // 40 ms at 48 kHz

// The chirp of mark `index`: 700 Hz to 3.2 kHz (falling for odd ones) under
// a Hann window, at `peak`.
std::vector<int16_t> SoundMark(size_t index, int peak, int rate = 48000);

// Where to put the marks in `sound` from sample `from` on: each 0.8 to 1.6 s
// after the one before, at the first spot there where the sound is quiet for
// the mark and 20 ms either side, else the quietest.
std::vector<long> MarkPlaces(const std::vector<int16_t>& sound, long from, int rate = 48000);

// The marks mixed in (with clipping), mark i at places[i]; peak 10 % of the
// sound's, at least 1000 (louder, they took 0.03 off the speech's
// correlation with its source on a clean link).
void AddMarks(std::vector<int16_t>& sound, const std::vector<long>& places, int rate = 48000);

struct Found {
    long at = -1;      // where the mark begins in the recording; -1: not there
    double score = 0;  // normalised correlation there
};

// Mark `index` in `recording`, beginning within [from, to): the best
// normalised correlation, if it reaches `least`.
Found FindMark(const std::vector<int16_t>& recording, size_t index, long from, long to, double least = 0.5,
               int rate = 48000);

// One line of a device's frame times.
struct FrameStamp {
    long long first = 0; // the frame's first sample in the device's sound
    long long count = 0;
    int64_t unixUs = 0;  // when the frame was read or written
};
std::vector<FrameStamp> ReadFrameStamps(const std::string& path);

// When sample `at` was captured by a microphone whose frames are `read`:
// a frame read at T held what it heard in the frame's time before T (as a
// device delivers a frame once it is full). -1 when no frame held it.
double CapturedUs(const std::vector<FrameStamp>& read, long long at, int rate = 48000);
// When a speaker whose frames are `written` played sample `at`: a frame
// written at W plays from W on. -1 when no frame held it.
double PlayedUs(const std::vector<FrameStamp>& written, long long at, int rate = 48000);
// The first sample a speaker played at or after `unixUs` (its sound's end
// when it played nothing after).
long long PlayedSampleAt(const std::vector<FrameStamp>& written, double unixUs, int rate = 48000);

// Each found mark's mouth-to-ear delay in ms: mark i put at places[i] into
// the microphone's sound (read as `read`), sought in `heard` (written as
// `written`) between its capture and 1.5 s after it. `sought` counts the
// marks from the first found on whose span the speaker played whole (the
// marks before it went before the far end listened).
struct Delays {
    std::vector<double> ms;
    size_t sought = 0;
};
Delays MouthToEar(const std::vector<long>& places, const std::vector<FrameStamp>& read,
                  const std::vector<int16_t>& heard, const std::vector<FrameStamp>& written, int rate = 48000);

} // namespace kortc::bench
