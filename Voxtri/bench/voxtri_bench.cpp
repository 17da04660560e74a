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
// near speech, echo and noise). Each system runs the input three times; the
// least CPU time is printed, and Voxtri's over WebRTC's.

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

double cpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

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

constexpr int kRuns = 3;  // each system runs the whole input this often; the least CPU time counts

// Stretches (seconds) the figures are measured over.
constexpr double kEchoFrom = 8, kEchoTo = 20;
constexpr double kNoiseFrom = 24, kNoiseTo = 40;
constexpr double kTalkFrom = 42, kTalkTo = 60;
constexpr int kMaxLag = kRate * 60 / 1000;  // near-talker search: 0..60 ms

// Output of one run: the processed signal and, where the system lets us see
// it, the linear echo canceller's input and output (any rate).
struct RunOutput {
    std::vector<int16_t> out;
    std::vector<float> linearIn, linearOut;
    int linearRate = 0;
    double cpu = 0.0;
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

struct Input {
    std::vector<int16_t> nearIn, farIn;
    std::vector<float> cleanNear;  // the near talker alone, as it enters the microphone
};

Result measure(const char* name, const Input& in, const RunOutput& r)
{
    Result res{name, r.cpu / (double(kTotal) / (kRate / 100)), "n/a", "", "", 0.0, 0.0};
    if (!r.linearOut.empty())
        res.linearErle = reduction(r.linearIn, r.linearOut, r.linearRate, kEchoFrom, kEchoTo);
    res.echoReduction = reduction(in.nearIn, r.out, kRate, kEchoFrom, kEchoTo);
    res.noiseReduction = reduction(in.nearIn, r.out, kRate, kNoiseFrom, kNoiseTo);
    nearTalkerSurvival(r.out, in.cleanNear, res.talkCorrelation, res.talkLevelDb);
    return res;
}

RunOutput runVoxtriOnce(const Input& in)
{
    EngineState* h = nullptr;
    RunOutput r;
    if (aecQnToKvInit(&h, kRate) != 0)
        return r;
    r.out.assign(kTotal, 0);
    r.linearRate = 16000;
    const int F = kRate / 50;
    const voxtri::ProcessObjects& p = voxtri::processObjects();
    double cpu = 0.0;
    for (size_t at = 0; at + F <= kTotal; at += F) {
        const double t0 = cpuSeconds();
        aecQnToKvInitProc(h, in.nearIn.data() + at, in.farIn.data() + at, r.out.data() + at);
        cpu += cpuSeconds() - t0;
        // Outside the timed call: the canceller's input and output of this frame.
        r.linearIn.insert(r.linearIn.end(), p.lastNearWindow, p.lastNearWindow + 320);
        r.linearOut.insert(r.linearOut.end(), p.lastCancellerOut, p.lastCancellerOut + 320);
    }
    r.cpu = cpu;
    aecQnToKvRelease(h);
    return r;
}

RunOutput runWebRtcOnce(const Input& in)
{
    // The canceller as it comes (no extended filter, no delay estimation of
    // its own) and told the input's true delay, as a caller that knows it does.
    std::unique_ptr<webrtc::AudioProcessing> apm(webrtc::AudioProcessing::Create());
    apm->echo_cancellation()->Enable(true);
    apm->echo_cancellation()->set_suppression_level(webrtc::EchoCancellation::kHighSuppression);
    apm->noise_suppression()->Enable(true);
    apm->noise_suppression()->set_level(webrtc::NoiseSuppression::kHigh);
    apm->gain_control()->Enable(true);
    apm->gain_control()->set_mode(webrtc::GainControl::kAdaptiveDigital);
    apm->high_pass_filter()->Enable(true);
    const webrtc::StreamConfig stream(kRate, 1, false);
    const int chunk = kRate / 100;
    std::vector<float> farBuf(chunk), nearBuf(chunk), outBuf(chunk);
    RunOutput r;
    r.out.assign(kTotal, 0);
    const double t0 = cpuSeconds();
    for (size_t at = 0; at + chunk <= kTotal; at += chunk) {
        for (int i = 0; i < chunk; ++i) {
            farBuf[i] = in.farIn[at + i] / 32768.f;
            nearBuf[i] = in.nearIn[at + i] / 32768.f;
        }
        const float* farSrc[1] = {farBuf.data()};
        float* farDst[1] = {farBuf.data()};
        apm->ProcessReverseStream(farSrc, stream, stream, farDst);
        apm->set_stream_delay_ms(kEchoDelayMs);
        const float* nearSrc[1] = {nearBuf.data()};
        float* nearDst[1] = {outBuf.data()};
        apm->ProcessStream(nearSrc, stream, stream, nearDst);
        for (int i = 0; i < chunk; ++i)
            r.out[at + i] = int16_t(std::max(-32768.f, std::min(32767.f, outBuf[i] * 32768.f)));
    }
    r.cpu = cpuSeconds() - t0;
    // This module keeps its linear filter's output inside: no linear figure.
    return r;
}

RunOutput runSpeexOnce(const Input& in)
{
    const int chunk = kRate / 100;
    const int tail = kRate / 5;  // 200 ms filter
    SpeexEchoState* echo = speex_echo_state_init(chunk, tail);
    int rate = kRate;
    speex_echo_ctl(echo, SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
    SpeexPreprocessState* pre = speex_preprocess_state_init(chunk, kRate);
    speex_preprocess_ctl(pre, SPEEX_PREPROCESS_SET_ECHO_STATE, echo);
    int on = 1;
    speex_preprocess_ctl(pre, SPEEX_PREPROCESS_SET_DENOISE, &on);
    speex_preprocess_ctl(pre, SPEEX_PREPROCESS_SET_AGC, &on);
    RunOutput r;
    r.out.assign(kTotal, 0);
    r.linearRate = kRate;
    r.linearIn.assign(in.nearIn.begin(), in.nearIn.end());
    r.linearOut.assign(kTotal, 0.f);
    std::vector<int16_t> linear(static_cast<size_t>(chunk));
    double cpu = 0.0;
    for (size_t at = 0; at + chunk <= kTotal; at += size_t(chunk)) {
        const double t0 = cpuSeconds();
        speex_echo_cancellation(echo, in.nearIn.data() + at, in.farIn.data() + at, linear.data());
        std::copy(linear.begin(), linear.end(), r.out.begin() + long(at));
        speex_preprocess_run(pre, r.out.data() + at);
        cpu += cpuSeconds() - t0;
        std::copy(linear.begin(), linear.end(), r.linearOut.begin() + long(at));
    }
    r.cpu = cpu;
    speex_preprocess_state_destroy(pre);
    speex_echo_state_destroy(echo);
    return r;
}

// On a shared machine the CPU time of one run varies; the output does not.
Result bestOf(const char* name, RunOutput (*run)(const Input&), const Input& in)
{
    Result best = measure(name, in, run(in));
    for (int i = 1; i < kRuns; ++i) {
        const RunOutput r = run(in);
        best.cpuPer10ms = std::min(best.cpuPer10ms, r.cpu / (double(kTotal) / (kRate / 100)));
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    // "--voxtri-once": Voxtri alone, one pass, for a profiler's instruction counts.
    const bool voxtriOnce = argc > 1 && std::strcmp(argv[1], "--voxtri-once") == 0;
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

    if (voxtriOnce) {
        const RunOutput r = runVoxtriOnce(in);
        const Result res = measure("Voxtri", in, r);
        std::printf("Voxtri once: %.1f us CPU per 10 ms, linear ERLE %s, near-talk corr %.3f\n", res.cpuPer10ms * 1e6,
                    res.linearErle.c_str(), res.talkCorrelation);
        return 0;
    }
    std::printf("input: 60 s at 48 kHz, %s speech (two voices); echo figures over %.0f..%.0f s (echo only), noise "
                "reduction over %.0f..%.0f s (noise only), near talker over %.0f..%.0f s (double talk)\n",
                synthetic ? "synthetic" : "espeak-ng", kEchoFrom, kEchoTo, kNoiseFrom, kNoiseTo, kTalkFrom, kTalkTo);
    const Result results[] = {bestOf("Voxtri", runVoxtriOnce, in), bestOf("WebRTC APM", runWebRtcOnce, in),
                              bestOf("SpeexDSP", runSpeexOnce, in)};
    std::printf("%-12s %14s %14s %16s %16s %16s %16s\n", "system", "CPU/10ms (us)", "linear ERLE", "echo reduction",
                "noise reduction", "near-talk corr", "near-talk level");
    for (const auto& r : results)
        std::printf("%-12s %14.1f %14s %16s %16s %16.3f %13.1f dB\n", r.name, r.cpuPer10ms * 1e6, r.linearErle.c_str(),
                    r.echoReduction.c_str(), r.noiseReduction.c_str(), r.talkCorrelation, r.talkLevelDb);
    std::printf("ratio Voxtri / WebRTC APM, CPU per 10 ms: %.2f\n",
                results[1].cpuPer10ms > 0 ? results[0].cpuPer10ms / results[1].cpuPer10ms : 0.0);
    std::printf("dB figures: higher is more removed; \"muted\": output below one 16-bit step (RMS) there; "
                "linear ERLE: the echo canceller's own output, before any suppression gain\n");
    return 0;
}
