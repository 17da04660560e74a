// Real FFT (half-complex order, forward /n, backward unscaled) and the
// 960-point complex transform, against a direct DFT.

#include "rfft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace voxtri {
namespace {

// Direct DFT in double precision, laid out in half-complex order and / n.
std::vector<double> directHalfComplex(const std::vector<float>& x)
{
    const int n = int(x.size());
    std::vector<double> out(n, 0.0);
    for (int k = 0; 2 * k <= n; ++k) {
        double re = 0.0, im = 0.0;
        for (int j = 0; j < n; ++j) {
            const double a = -2.0 * M_PI * double(j) * k / n;
            re += x[j] * std::cos(a);
            im += x[j] * std::sin(a);
        }
        re /= n;
        im /= n;
        if (k == 0)
            out[0] = re;
        else if (2 * k == n)
            out[n - 1] = re;
        else {
            out[2 * k - 1] = re;
            out[2 * k] = im;
        }
    }
    return out;
}

std::vector<float> randomSignal(int n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1000.f, 1000.f);
    std::vector<float> v(n);
    for (auto& x : v)
        x = d(rng);
    return v;
}

TEST(RealFft, ForwardMatchesDirectDftForManyLengths)
{
    for (int n : {2, 3, 4, 5, 8, 15, 16, 30, 64, 128, 320, 640, 1280, 1920, 21, 49}) {
        const auto x = randomSignal(n, uint32_t(n));
        const auto ref = directHalfComplex(x);
        RfftTable* t = rfftTableCreate(n);
        std::vector<float> out(n);
        rfftForward(t, x.data(), out.data());
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(out[i], ref[i], 2e-3) << "n " << n << " index " << i;
        rfftTableFree(t);
    }
}

// Lengths whose complex half ends in five-point butterflies: the whole
// transform stays within float rounding of the exact one (RMS error under
// 4e-7 of the spectrum's RMS), for both the full and the zero-half input.
TEST(RealFft, FivePointLengthsStayWithinFloatRounding)
{
    for (int n : {10, 20, 40, 160, 320, 640, 960, 1920}) {
        for (bool halfZero : {false, true}) {
            auto x = randomSignal(n, uint32_t(n) + 11);
            if (halfZero)
                std::fill(x.begin() + n / 2, x.end(), 0.f);
            const auto ref = directHalfComplex(x);
            RfftTable* t = rfftTableCreate(n);
            std::vector<float> out(n);
            if (halfZero)
                rfftForwardZeroUpperHalf(t, x.data(), out.data());
            else
                rfftForward(t, x.data(), out.data());
            double err = 0.0, level = 0.0;
            for (int i = 0; i < n; ++i) {
                err += (out[i] - ref[i]) * (out[i] - ref[i]);
                level += ref[i] * ref[i];
            }
            EXPECT_GT(level, 0.0);
            EXPECT_LT(std::sqrt(err / level), 4e-7) << "n " << n << (halfZero ? " half zero" : "");
            rfftTableFree(t);
        }
    }
}

// The constraint's forward transform skips the zero half's work; it must
// give exactly the full transform's values, for leaves of radix 3, 4 and 5,
// odd half lengths and the tiny and odd lengths that take the full path.
TEST(RealFft, ForwardOfAZeroUpperHalfEqualsTheFullTransform)
{
    for (int n : {640, 960, 128, 320, 12, 20, 30, 6, 4, 2, 3, 15}) {
        auto x = randomSignal(n, uint32_t(n) + 7);
        std::fill(x.begin() + n / 2, x.end(), 0.f);
        RfftTable* t = rfftTableCreate(n);
        std::vector<float> full(n), pruned(n, 12345.f);
        rfftForward(t, x.data(), full.data());
        rfftForwardZeroUpperHalf(t, x.data(), pruned.data());
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(pruned[i], full[i]) << "n " << n << " index " << i;
        // The table's scratch is left fit for a full transform of any input.
        const auto y = randomSignal(n, 5);
        const auto ref = directHalfComplex(y);
        rfftForward(t, y.data(), full.data());
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(full[i], ref[i], 2e-3) << "n " << n << " index " << i;
        rfftTableFree(t);
    }
}

TEST(RealFft, RoundTripGivesTheInputBack)
{
    for (int n : {128, 640, 15, 1920}) {
        const auto x = randomSignal(n, 99);
        RfftTable* t = rfftTableCreate(n);
        std::vector<float> spectrum(n), back(n);
        rfftForward(t, x.data(), spectrum.data());
        rfftBackward(t, spectrum.data(), back.data());
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(back[i], x[i], 0.05) << "n " << n << " sample " << i;
        rfftTableFree(t);
    }
}

TEST(RealFft, BackwardIsUnscaledInverse)
{
    // A unit DC value comes back as n ones; a unit re at bin k as 2·cos.
    const int n = 128;
    RfftTable* t = rfftTableCreate(n);
    std::vector<float> spectrum(n, 0.f), out(n);
    spectrum[0] = 1.f;
    rfftBackward(t, spectrum.data(), out.data());
    for (int j = 0; j < n; ++j)
        EXPECT_NEAR(out[j], 1.f, 1e-5);
    std::fill(spectrum.begin(), spectrum.end(), 0.f);
    spectrum[9] = 1.f;  // re of bin 5
    rfftBackward(t, spectrum.data(), out.data());
    for (int j = 0; j < n; ++j)
        EXPECT_NEAR(out[j], 2.0 * std::cos(2 * M_PI * 5 * j / n), 1e-4);
    rfftTableFree(t);
}

TEST(RealFft, BinPlacementOfConstantCosineAndSine)
{
    const int n = 128;
    RfftTable* t = rfftTableCreate(n);
    std::vector<float> x(n), out(n);
    struct Case {
        const char* name;
        double (*f)(int);
        int index;
        float value;
    };
    const Case cases[] = {
        {"constant", [](int) { return 3.0; }, 0, 3.f},
        {"cosine", [](int j) { return std::cos(2 * M_PI * 5 * j / 128); }, 9, 0.5f},
        {"sine", [](int j) { return std::sin(2 * M_PI * 5 * j / 128); }, 10, -0.5f},
        {"nyquist", [](int j) { return j % 2 ? -1.0 : 1.0; }, 127, 1.f},
    };
    for (const auto& c : cases) {
        for (int j = 0; j < n; ++j)
            x[j] = float(c.f(j));
        rfftForward(t, x.data(), out.data());
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(out[i], i == c.index ? c.value : 0.f, 1e-5) << c.name << " index " << i;
    }
    rfftTableFree(t);
}

TEST(RealFft, LengthOneAndInPlaceUse)
{
    RfftTable* one = rfftTableCreate(1);
    float v = 4.f, o = 0.f;
    rfftForward(one, &v, &o);
    EXPECT_EQ(o, 4.f);
    rfftBackward(one, &o, &v);
    EXPECT_EQ(v, 4.f);
    rfftTableFree(one);
    EXPECT_EQ(rfftTableCreate(0), nullptr);

    for (int n : {640, 15}) {
        RfftTable* t = rfftTableCreate(n);
        const auto x = randomSignal(n, 5);
        std::vector<float> separate(n), inPlace = x;
        rfftForward(t, x.data(), separate.data());
        rfftForward(t, inPlace.data(), inPlace.data());
        EXPECT_EQ(separate, inPlace);
        std::vector<float> back(n), backInPlace = separate;
        rfftBackward(t, separate.data(), back.data());
        rfftBackward(t, backInPlace.data(), backInPlace.data());
        EXPECT_EQ(back, backInPlace);
        rfftTableFree(t);
    }
}

TEST(ComplexTransform, Matches960PointDftScaledByLength)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> d(-1.f, 1.f);
    std::vector<cfloat> in(960), out(960);
    for (auto& c : in)
        c = cfloat(d(rng), d(rng));
    complexTransform960(in.data(), out.data());
    for (int k = 0; k < 960; k += 37) {
        std::complex<double> s = 0.0;
        for (int j = 0; j < 960; ++j)
            s += std::complex<double>(in[j]) * std::polar(1.0, -2.0 * M_PI * double(j) * k / 960.0);
        s /= 960.0;
        EXPECT_NEAR(out[k].real(), s.real(), 1e-5) << k;
        EXPECT_NEAR(out[k].imag(), s.imag(), 1e-5) << k;
    }
}

}  // namespace
}  // namespace voxtri
