// Runs one generated 60 s, 48 kHz far-end/near-end recording through Voxtri,
// WebRTC's audio processing module (AEC, NS, AGC; the canceller at its
// defaults, told the true delay) and SpeexDSP (echo canceller and
// preprocessor), and prints for each: CPU time per 10 ms of audio; on the
// echo-only part the linear canceller's ERLE (where visible) and the whole
// path's echo reduction; on the noise-only part the noise reduction; on the
// double-talk part how much of the near talker survives.
//
// Signal (48 kHz): 0..20 s far-end speech, near end = its echo (80 ms bulk
// delay, decaying 10 ms tail, gain 0.5) plus faint noise; 20..40 s no far end,
// near end = stationary noise (RMS 300); 40..60 s double talk (far speech,
// near speech, echo and noise). The systems run over the input in rounds,
// taking turns every 200 ms of it, each timed in its thread's CPU time; the
// median over the rounds is printed, and Voxtri's over WebRTC's per round
// (median and spread).

#include "Voxtri/voxtri.h"
#include "pipeline.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr int kSeconds = 60;
constexpr size_t kTotal = size_t(kRate) * kSeconds;
constexpr int kEchoDelayMs = 80; // the echo's bulk delay in the input

std::vector<float> espeak(const std::string& text, const std::string& voice)
{
    std::vector<float> out;
    const std::string cmd = "espeak-ng --stdout -v " + voice + " -s 160 \"" + text + "\" 2>/dev/null";
    FILE* f = popen(cmd.c_str(), "r");
    if (!f)
        return out;
    std::vector<unsigned char> bytes;
    unsigned char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
        bytes.insert(bytes.end(), buf, buf + n);
    pclose(f);
    if (bytes.size() < 44 || std::memcmp(bytes.data(), "RIFF", 4) != 0)
        return out;
    uint32_t srcRate = 22050;
    std::memcpy(&srcRate, &bytes[24], 4);
    const size_t samples = (bytes.size() - 44) / 2;
    std::vector<float> src(samples);
    for (size_t i = 0; i < samples; ++i) {
        int16_t s;
        std::memcpy(&s, &bytes[44 + 2 * i], 2);
        src[i] = float(s);
    }
    const size_t m = size_t(double(samples) * kRate / srcRate);
    out.resize(m);
    for (size_t i = 0; i < m; ++i) {
        const double t = double(i) * srcRate / kRate;
        const size_t k = std::min(size_t(t), samples - 1);
        const size_t k1 = std::min(k + 1, samples - 1);
        out[i] = float(src[k] + (src[k1] - src[k]) * (t - double(k)));
    }
    return out;
}

// Speech-like fallback: a gliding harmonic voice with syllable envelopes.
std::vector<float> synthSpeech(size_t n, double f0, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<float> v(n);
    double phase = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / kRate;
        const double f = f0 * (1.0 + 0.1 * std::sin(2 * M_PI * 0.7 * t));
        phase += 2 * M_PI * f / kRate;
        double s = 0.0;
        for (int h = 1; h <= 20; ++h)
            s += std::sin(h * phase) / h * (h < 5 ? 1.0 : 0.5);
        const double env = std::max(0.0, std::sin(2 * M_PI * 3.0 * t)) * (std::fmod(t, 2.0) < 1.6 ? 1.0 : 0.0);
        v[i] = float(3000.0 * env * s + 20.0 * (u(rng) - 0.5));
    }
    return v;
}

std::vector<float> repeatTo(const std::vector<float>& x, size_t n)
{
    std::vector<float> y(n);
    for (size_t i = 0; i < n; ++i)
        y[i] = x[i % x.size()];
    return y;
}

std::vector<float> noise(size_t n, float rms, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<float> d(0.f, rms);
    std::vector<float> v(n);
    for (auto& x : v)
        x = d(rng);
    return v;
}

std::vector<float> echoOf(const std::vector<float>& x, int delay, float gain)
{
    std::mt19937 rng(77);
    std::normal_distribution<float> d(0.f, 1.f);
    const int taps = 480;
    std::vector<float> h(taps);
    for (int i = 0; i < taps; ++i)
        h[i] = (i == 0 ? 1.f : 0.3f * d(rng)) * std::exp(-float(i) / 90.f);
    std::vector<float> y(x.size(), 0.f);
    for (size_t n = size_t(delay); n < x.size(); ++n) {
        float s = 0.f;
        const size_t top = std::min<size_t>(taps, n - size_t(delay) + 1);
        for (size_t i = 0; i < top; ++i)
            s += h[i] * x[n - size_t(delay) - i];
        y[n] = gain * s;
    }
    return y;
}

std::vector<int16_t> pcm(const std::vector<float>& x)
{
    std::vector<int16_t> v(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        v[i] = int16_t(std::max(-32768.f, std::min(32767.f, std::round(x[i]))));
    return v;
}

// Rounds over the whole input; in each, the systems take turns block by block
// (the first to go alternating), so a shared machine's load falls on all of
// them alike. Each block is timed in the thread's own CPU time.
constexpr int kDefaultRounds = 9;
constexpr size_t kBlock = size_t(kRate) / 5;  // 200 ms: whole frames of every system

// Stretches (seconds) the figures are measured over.
constexpr double kEchoFrom = 8, kEchoTo = 20;
constexpr double kNoiseFrom = 24, kNoiseTo = 40;
constexpr double kTalkFrom = 42, kTalkTo = 60;
constexpr int kMaxLag = kRate * 60 / 1000;  // near-talker search: 0..60 ms
constexpr size_t kBlocks = kTotal / kBlock;

// Output of one run: the processed signal and, where the system lets us see
// it, the linear echo canceller's input and output (any rate).
struct RunOutput {
    std::vector<int16_t> out;
    std::vector<float> linearIn, linearOut;
    int linearRate = 0;
};

struct Result {
    const char* name;
    double cpuPer10ms;
    std::string linearErle;
    std::string echoReduction;
    std::string noiseReduction;
    double talkCorrelation;
    double talkLevelDb;
};

struct Input {
    std::vector<int16_t> nearIn, farIn;
    std::vector<float> cleanNear;  // the near talker alone, as it enters the microphone
};

double threadCpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// One system over the input, a block at a time. `keep` asks for the linear
// canceller's signals too (outside the timed part where the system allows).
class System {
public:
    virtual ~System() = default;
    virtual const char* name() const = 0;
    virtual bool start(const Input& in, bool keep) = 0;
    // Samples [at, at + kBlock).
    virtual void block(const Input& in, size_t at) = 0;
    virtual void stop() = 0;
    RunOutput output;
};

template <typename T>
double energy(const std::vector<T>& x, int rate, double fromS, double toS)
{
    double s = 0.0;
    for (size_t i = size_t(fromS * rate); i < size_t(toS * rate) && i < x.size(); ++i)
        s += double(x[i]) * double(x[i]);
    return s;
}

// Reduction in dB from `in` to `out`; an output below one step of the 16-bit
// scale on average is silence, shown as such rather than as a huge number.
template <typename T>
std::string reduction(const std::vector<T>& in, const std::vector<T>& out, int rate, double fromS, double toS)
{
    const double eIn = energy(in, rate, fromS, toS);
    const double eOut = energy(out, rate, fromS, toS);
    if (eOut / ((toS - fromS) * rate) < 1.0)
        return "muted";
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%.1f", 10.0 * std::log10(eIn / eOut));
    return buf;
}

// How much of the clean near talker the output keeps: the best normalised
// correlation over lags 0..60 ms and the talker's level there (projection
// gain, dB relative to the clean signal).
void nearTalkerSurvival(const std::vector<int16_t>& out, const std::vector<float>& clean, double& corr, double& levelDb)
{
    const size_t from = size_t(kTalkFrom * kRate), to = size_t(kTalkTo * kRate);
    double eOut = 0.0;
    for (size_t i = from; i < to; ++i)
        eOut += double(out[i]) * out[i];
    corr = 0.0;
    levelDb = -INFINITY;
    if (eOut <= 0.0)
        return;
    std::vector<float> o(out.begin() + long(from), out.begin() + long(to));
    for (int lag = 0; lag <= kMaxLag; ++lag) {
        const float* c = clean.data() + from - size_t(lag);
        double acc[4] = {0, 0, 0, 0}, ecc[4] = {0, 0, 0, 0};
        const size_t n = o.size();
        size_t i = 0;
        for (; i + 4 <= n; i += 4)
            for (int k = 0; k < 4; ++k) {
                acc[k] += double(o[i + k]) * c[i + k];
                ecc[k] += double(c[i + k]) * c[i + k];
            }
        for (; i < n; ++i) {
            acc[0] += double(o[i]) * c[i];
            ecc[0] += double(c[i]) * c[i];
        }
        const double xy = acc[0] + acc[1] + acc[2] + acc[3];
        const double yy = ecc[0] + ecc[1] + ecc[2] + ecc[3];
        if (yy <= 0.0)
            continue;
        const double r = xy / std::sqrt(eOut * yy);
        if (r > corr) {
            corr = r;
            levelDb = 20.0 * std::log10(xy / yy);
        }
    }
}

Result measure(const char* name, const Input& in, const RunOutput& r, double cpuPer10ms)
{
    Result res{name, cpuPer10ms, "n/a", "", "", 0.0, 0.0};
    if (!r.linearOut.empty())
        res.linearErle = reduction(r.linearIn, r.linearOut, r.linearRate, kEchoFrom, kEchoTo);
    res.echoReduction = reduction(in.nearIn, r.out, kRate, kEchoFrom, kEchoTo);
    res.noiseReduction = reduction(in.nearIn, r.out, kRate, kNoiseFrom, kNoiseTo);
    nearTalkerSurvival(r.out, in.cleanNear, res.talkCorrelation, res.talkLevelDb);
    return res;
}

class VoxtriSystem final : public System {
public:
    const char* name() const override { return "Voxtri"; }
    bool start(const Input&, bool keep) override
    {
        m_keep = keep;
        output = RunOutput{};
        output.out.assign(kTotal, 0);
        output.linearRate = 16000;
        return aecQnToKvInit(&m_h, kRate) == 0;
    }
    void block(const Input& in, size_t at) override
    {
        const int F = kRate / 50;
        const voxtri::ProcessObjects& p = voxtri::processObjects();
        for (size_t f = at; f + F <= at + kBlock; f += F) {
            aecQnToKvInitProc(m_h, in.nearIn.data() + f, in.farIn.data() + f, output.out.data() + f);
            if (m_keep) {
                // The canceller's input and output of this frame; the copy is
                // made only in the round that keeps them.
                output.linearIn.insert(output.linearIn.end(), p.lastNearWindow, p.lastNearWindow + 320);
                output.linearOut.insert(output.linearOut.end(), p.lastCancellerOut, p.lastCancellerOut + 320);
            }
        }
    }
    void stop() override
    {
        aecQnToKvRelease(m_h);
        m_h = nullptr;
    }

private:
    EngineState* m_h = nullptr;
    bool m_keep = false;
};

class WebRtcSystem final : public System {
public:
    const char* name() const override { return "WebRTC APM"; }
    bool start(const Input&, bool) override
    {
        // The canceller as it comes (no extended filter, no delay estimation
        // of its own) and told the input's true delay, as a caller that
        // knows it does.
        m_apm.reset(webrtc::AudioProcessing::Create());
        m_apm->echo_cancellation()->Enable(true);
        m_apm->echo_cancellation()->set_suppression_level(webrtc::EchoCancellation::kHighSuppression);
        m_apm->noise_suppression()->Enable(true);
        m_apm->noise_suppression()->set_level(webrtc::NoiseSuppression::kHigh);
        m_apm->gain_control()->Enable(true);
        m_apm->gain_control()->set_mode(webrtc::GainControl::kAdaptiveDigital);
        m_apm->high_pass_filter()->Enable(true);
        output = RunOutput{};
        output.out.assign(kTotal, 0);
        return true;
    }
    void block(const Input& in, size_t at) override
    {
        const webrtc::StreamConfig stream(kRate, 1, false);
        const size_t chunk = kRate / 100;
        float farBuf[kRate / 100], nearBuf[kRate / 100], outBuf[kRate / 100];
        for (size_t c = at; c + chunk <= at + kBlock; c += chunk) {
            for (size_t i = 0; i < chunk; ++i) {
                farBuf[i] = in.farIn[c + i] / 32768.f;
                nearBuf[i] = in.nearIn[c + i] / 32768.f;
            }
            const float* farSrc[1] = {farBuf};
            float* farDst[1] = {farBuf};
            m_apm->ProcessReverseStream(farSrc, stream, stream, farDst);
            m_apm->set_stream_delay_ms(kEchoDelayMs);
            const float* nearSrc[1] = {nearBuf};
            float* nearDst[1] = {outBuf};
            m_apm->ProcessStream(nearSrc, stream, stream, nearDst);
            for (size_t i = 0; i < chunk; ++i)
                output.out[c + i] = int16_t(std::max(-32768.f, std::min(32767.f, outBuf[i] * 32768.f)));
        }
        // This module keeps its linear filter's output inside: no linear figure.
    }
    void stop() override { m_apm.reset(); }

private:
    std::unique_ptr<webrtc::AudioProcessing> m_apm;
};

class SpeexSystem final : public System {
public:
    const char* name() const override { return "SpeexDSP"; }
    bool start(const Input& in, bool keep) override
    {
        m_keep = keep;
        const int chunk = kRate / 100;
        const int tail = kRate / 5;  // 200 ms filter
        m_echo = speex_echo_state_init(chunk, tail);
        int rate = kRate;
        speex_echo_ctl(m_echo, SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
        m_pre = speex_preprocess_state_init(chunk, kRate);
        speex_preprocess_ctl(m_pre, SPEEX_PREPROCESS_SET_ECHO_STATE, m_echo);
        int on = 1;
        speex_preprocess_ctl(m_pre, SPEEX_PREPROCESS_SET_DENOISE, &on);
        speex_preprocess_ctl(m_pre, SPEEX_PREPROCESS_SET_AGC, &on);
        output = RunOutput{};
        output.out.assign(kTotal, 0);
        if (keep) {
            output.linearRate = kRate;
            output.linearIn.assign(in.nearIn.begin(), in.nearIn.end());
            output.linearOut.assign(kTotal, 0.f);
        }
        return m_echo && m_pre;
    }
    void block(const Input& in, size_t at) override
    {
        const size_t chunk = kRate / 100;
        int16_t linear[kRate / 100];
        for (size_t c = at; c + chunk <= at + kBlock; c += chunk) {
            speex_echo_cancellation(m_echo, in.nearIn.data() + c, in.farIn.data() + c, linear);
            std::copy(linear, linear + chunk, output.out.begin() + long(c));
            speex_preprocess_run(m_pre, output.out.data() + c);
            if (m_keep)
                std::copy(linear, linear + chunk, output.linearOut.begin() + long(c));
        }
    }
    void stop() override
    {
        speex_preprocess_state_destroy(m_pre);
        speex_echo_state_destroy(m_echo);
        m_pre = nullptr;
        m_echo = nullptr;
    }

private:
    SpeexEchoState* m_echo = nullptr;
    SpeexPreprocessState* m_pre = nullptr;
    bool m_keep = false;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// CPU seconds per block, per round, of each system: cpu[system][round][block].
using Timings = std::vector<std::vector<std::vector<double>>>;

// Runs every system over the input `rounds` times, block by block in turn.
// The first round keeps the outputs the quality figures are taken from.
bool runAlternated(std::vector<System*>& systems, const Input& in, int rounds, Timings& cpu,
                   std::vector<RunOutput>& kept)
{
    const size_t n = systems.size();
    cpu.assign(n, std::vector<std::vector<double>>(size_t(rounds), std::vector<double>(kBlocks, 0.0)));
    kept.assign(n, RunOutput{});
    for (int round = 0; round < rounds; ++round) {
        for (System* s : systems)
            if (!s->start(in, round == 0)) {
                std::fprintf(stderr, "%s did not start\n", s->name());
                return false;
            }
        for (size_t b = 0; b < kBlocks; ++b) {
            for (size_t k = 0; k < n; ++k) {
                // Who goes first turns with each block and round.
                const size_t i = (k + b + size_t(round)) % n;
                const double t0 = threadCpuSeconds();
                systems[i]->block(in, b * kBlock);
                cpu[i][size_t(round)][b] = threadCpuSeconds() - t0;
            }
        }
        for (size_t i = 0; i < n; ++i) {
            systems[i]->stop();
            if (round == 0)
                kept[i] = std::move(systems[i]->output);
            else if (systems[i]->output.out != kept[i].out) {
                std::fprintf(stderr, "%s gave another output in round %d\n", systems[i]->name(), round + 1);
                return false;
            }
        }
    }
    return true;
}

double per10ms(double seconds) { return seconds / (double(kTotal) / (kRate / 100)); }

}  // namespace

int main(int argc, char** argv)
{
    // "--voxtri-once": Voxtri alone, one pass, for a profiler's instruction
    // counts; "--rounds N": rounds of the comparison (default 9).
    bool voxtriOnce = false;
    int rounds = kDefaultRounds;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--voxtri-once") == 0) {
            voxtriOnce = true;
        } else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: %s [--voxtri-once | --rounds N]\n", argv[0]);
            return 2;
        }
    }
    auto farSpeech = espeak("Good morning everyone. Today we look at the quarterly numbers and the plans for the "
                            "next release. Please keep your questions until the end of the presentation.",
                            "en");
    auto nearSpeech = espeak("Sorry to interrupt, could you go back to the previous slide please?", "en+f3");
    const bool synthetic = farSpeech.empty() || nearSpeech.empty();
    if (synthetic) {
        farSpeech = synthSpeech(size_t(kRate) * 7, 120.0, 1);
        nearSpeech = synthSpeech(size_t(kRate) * 5, 210.0, 2);
    }
    auto far = repeatTo(farSpeech, kTotal);
    auto nearTalk = repeatTo(nearSpeech, kTotal);
    for (size_t i = size_t(20) * kRate; i < size_t(40) * kRate; ++i)
        far[i] = 0.f;
    const auto echo = echoOf(far, kRate / 1000 * kEchoDelayMs, 0.5f);
    const auto faint = noise(kTotal, 5.f, 3);
    const auto stationary = noise(kTotal, 300.f, 4);
    std::vector<float> nearF(kTotal);
    for (size_t i = 0; i < kTotal; ++i) {
        const double t = double(i) / kRate;
        if (t < 20)
            nearF[i] = echo[i] + faint[i];
        else if (t < 40)
            nearF[i] = stationary[i];
        else
            nearF[i] = echo[i] + nearTalk[i] + stationary[i];
    }
    Input in;
    in.nearIn = pcm(nearF);
    in.farIn = pcm(far);
    in.cleanNear = nearTalk;

    VoxtriSystem voxtri;
    WebRtcSystem webrtc;
    SpeexSystem speex;
    std::vector<System*> systems{&voxtri, &webrtc, &speex};
    if (voxtriOnce) {
        systems = {&voxtri};
        rounds = 1;
    }
    Timings cpu;
    std::vector<RunOutput> kept;
    if (!runAlternated(systems, in, rounds, cpu, kept))
        return 1;
    // Per system: the median of the rounds' totals, and the sum over blocks
    // of each block's least time over the rounds (what is left once the
    // preemptions and cache thefts of a shared machine are taken out).
    std::vector<std::vector<double>> totals(systems.size());
    std::vector<double> leastSum(systems.size(), 0.0);
    for (size_t i = 0; i < systems.size(); ++i) {
        for (int r = 0; r < rounds; ++r) {
            double t = 0.0;
            for (double x : cpu[i][size_t(r)])
                t += x;
            totals[i].push_back(t);
        }
        for (size_t b = 0; b < kBlocks; ++b) {
            double least = cpu[i][0][b];
            for (int r = 1; r < rounds; ++r)
                least = std::min(least, cpu[i][size_t(r)][b]);
            leastSum[i] += least;
        }
    }
    std::vector<Result> results;
    for (size_t i = 0; i < systems.size(); ++i)
        results.push_back(measure(systems[i]->name(), in, kept[i], per10ms(median(totals[i]))));

    if (voxtriOnce) {
        const Result& res = results[0];
        std::printf("Voxtri once: %.1f us CPU per 10 ms, linear ERLE %s, near-talk corr %.3f\n", res.cpuPer10ms * 1e6,
                    res.linearErle.c_str(), res.talkCorrelation);
        return 0;
    }
    std::printf("input: 60 s at 48 kHz, %s speech (two voices); echo figures over %.0f..%.0f s (echo only), noise "
                "reduction over %.0f..%.0f s (noise only), near talker over %.0f..%.0f s (double talk)\n",
                synthetic ? "synthetic" : "espeak-ng", kEchoFrom, kEchoTo, kNoiseFrom, kNoiseTo, kTalkFrom, kTalkTo);
    std::printf("%d rounds, the systems in turn every %zu ms; CPU: the thread's own, median of the rounds\n", rounds,
                kBlock * 1000 / kRate);
    std::printf("%-12s %14s %14s %14s %16s %16s %16s %16s\n", "system", "CPU/10ms (us)", "least/block", "linear ERLE",
                "echo reduction", "noise reduction", "near-talk corr", "near-talk level");
    for (size_t i = 0; i < results.size(); ++i) {
        const Result& r = results[i];
        std::printf("%-12s %14.1f %14.1f %14s %16s %16s %16.3f %13.2f dB\n", r.name, r.cpuPer10ms * 1e6,
                    per10ms(leastSum[i]) * 1e6, r.linearErle.c_str(), r.echoReduction.c_str(),
                    r.noiseReduction.c_str(), r.talkCorrelation, r.talkLevelDb);
    }
    std::vector<double> ratios;
    for (int r = 0; r < rounds; ++r)
        ratios.push_back(totals[1][size_t(r)] > 0 ? totals[0][size_t(r)] / totals[1][size_t(r)] : 0.0);
    std::printf("Voxtri / WebRTC APM per round:");
    for (double x : ratios)
        std::printf(" %.3f", x);
    std::printf("\n");
    std::printf("ratio Voxtri / WebRTC APM, CPU per 10 ms: %.3f (median of %d rounds, %.3f..%.3f); least per block "
                "%.3f\n",
                median(ratios), rounds, *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()),
                leastSum[1] > 0 ? leastSum[0] / leastSum[1] : 0.0);
    std::printf("dB figures: higher is more removed; \"muted\": output below one 16-bit step (RMS) there; "
                "linear ERLE: the echo canceller's own output, before any suppression gain\n");
    return 0;
}
