// Runs one generated 60 s, 48 kHz far-end/near-end recording through Voxtri,
// WebRTC's audio processing module (AEC, NS, AGC) and SpeexDSP (echo canceller
// and preprocessor), and prints for each: CPU time per 10 ms of audio, echo
// return loss enhancement on the echo-only part and noise reduction on the
// noise-only part.
//
// Signal (48 kHz): 0..20 s far-end speech, near end = its echo (80 ms bulk
// delay, decaying 10 ms tail, gain 0.5) plus faint noise; 20..40 s no far end,
// near end = stationary noise (RMS 300); 40..60 s double talk (far speech,
// near speech, echo and noise). ERLE is measured over 8..20 s, the noise
// reduction over 24..40 s. Each system runs the input three times; the least
// CPU time is printed.

#include "Voxtri/voxtri.h"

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

double energy(const std::vector<int16_t>& x, double fromS, double toS)
{
    double s = 0.0;
    for (size_t i = size_t(fromS * kRate); i < size_t(toS * kRate); ++i)
        s += double(x[i]) * x[i];
    return s;
}

constexpr int kRuns = 3;  // each system runs the whole input this often; the least CPU time counts

struct Result {
    const char* name;
    double cpuPer10ms;
    double erle;
    double noiseReduction;
};

Result measure(const char* name, const std::vector<int16_t>& nearIn, const std::vector<int16_t>& out, double cpu)
{
    Result r{name, cpu / (double(kTotal) / (kRate / 100)), 0.0, 0.0};
    r.erle = 10.0 * std::log10(energy(nearIn, 8, 20) / std::max(1.0, energy(out, 8, 20)));
    r.noiseReduction = 10.0 * std::log10(energy(nearIn, 24, 40) / std::max(1.0, energy(out, 24, 40)));
    return r;
}

Result runVoxtriOnce(const std::vector<int16_t>& nearIn, const std::vector<int16_t>& farIn)
{
    EngineState* h = nullptr;
    aecQnToKvInit(&h, kRate);
    std::vector<int16_t> out(kTotal);
    const int F = kRate / 50;
    const double t0 = cpuSeconds();
    for (size_t at = 0; at + F <= kTotal; at += F)
        aecQnToKvInitProc(h, nearIn.data() + at, farIn.data() + at, out.data() + at);
    const double cpu = cpuSeconds() - t0;
    aecQnToKvRelease(h);
    return measure("Voxtri", nearIn, out, cpu);
}

Result runWebRtcOnce(const std::vector<int16_t>& nearIn, const std::vector<int16_t>& farIn)
{
    webrtc::Config config;
    config.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(true));
    config.Set<webrtc::DelayAgnostic>(new webrtc::DelayAgnostic(true));
    std::unique_ptr<webrtc::AudioProcessing> apm(webrtc::AudioProcessing::Create(config));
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
    std::vector<int16_t> out(kTotal);
    const double t0 = cpuSeconds();
    for (size_t at = 0; at + chunk <= kTotal; at += chunk) {
        for (int i = 0; i < chunk; ++i) {
            farBuf[i] = farIn[at + i] / 32768.f;
            nearBuf[i] = nearIn[at + i] / 32768.f;
        }
        const float* farSrc[1] = {farBuf.data()};
        float* farDst[1] = {farBuf.data()};
        apm->ProcessReverseStream(farSrc, stream, stream, farDst);
        apm->set_stream_delay_ms(0);
        const float* nearSrc[1] = {nearBuf.data()};
        float* nearDst[1] = {outBuf.data()};
        apm->ProcessStream(nearSrc, stream, stream, nearDst);
        for (int i = 0; i < chunk; ++i)
            out[at + i] = int16_t(std::max(-32768.f, std::min(32767.f, outBuf[i] * 32768.f)));
    }
    const double cpu = cpuSeconds() - t0;
    return measure("WebRTC APM", nearIn, out, cpu);
}

Result runSpeexOnce(const std::vector<int16_t>& nearIn, const std::vector<int16_t>& farIn)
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
    std::vector<int16_t> out(kTotal);
    const double t0 = cpuSeconds();
    for (size_t at = 0; at + chunk <= kTotal; at += size_t(chunk)) {
        speex_echo_cancellation(echo, nearIn.data() + at, farIn.data() + at, out.data() + at);
        speex_preprocess_run(pre, out.data() + at);
    }
    const double cpu = cpuSeconds() - t0;
    speex_preprocess_state_destroy(pre);
    speex_echo_state_destroy(echo);
    return measure("SpeexDSP", nearIn, out, cpu);
}

// On a shared machine the CPU time of one run varies; the output does not.
Result bestOf(Result (*run)(const std::vector<int16_t>&, const std::vector<int16_t>&),
              const std::vector<int16_t>& nearIn, const std::vector<int16_t>& farIn)
{
    Result best = run(nearIn, farIn);
    for (int i = 1; i < kRuns; ++i) {
        const Result r = run(nearIn, farIn);
        best.cpuPer10ms = std::min(best.cpuPer10ms, r.cpuPer10ms);
    }
    return best;
}

}  // namespace

int main()
{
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
    const auto echo = echoOf(far, kRate / 1000 * 80, 0.5f);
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
    const auto nearIn = pcm(nearF);
    const auto farIn = pcm(far);

    std::printf("input: 60 s at 48 kHz, %s speech; ERLE over 8..20 s (echo only), noise reduction over 24..40 s\n",
                synthetic ? "synthetic" : "espeak-ng");
    const Result results[] = {bestOf(runVoxtriOnce, nearIn, farIn), bestOf(runWebRtcOnce, nearIn, farIn),
                              bestOf(runSpeexOnce, nearIn, farIn)};
    std::printf("%-12s %18s %10s %22s\n", "system", "CPU per 10 ms (us)", "ERLE (dB)", "noise reduction (dB)");
    for (const auto& r : results)
        std::printf("%-12s %18.1f %10.1f %22.1f\n", r.name, r.cpuPer10ms * 1e6, r.erle, r.noiseReduction);
    return 0;
}
