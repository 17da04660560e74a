/*
 * Spreads a power spectrum over overlapping bands whose centres are evenly spaced on a Bark-like
 * scale. filterBankCreate works out once, per bin, the two bands it feeds and their weights;
 * filterBankApply then walks those tables and does no scale conversion. The scaling factors are
 * left for the caller to use, as filterBankApply returns plain weighted sums. The caller owns the
 * bank and gives it back through filterBankFree.
 */
#include "filterbank.h"
#include "wide.h"

#include <cmath>

namespace voxtri {

float barkOf(float f)
{
    return float(13.1f * std::atan(double(0.00074f * f)) + 2.24f * std::atan(double(1.85e-8f * f * f))
                 + 1e-4f * f);
}

FilterBank* filterBankCreate(int bands, int sampleRate, int bins)
{
    auto* b = new FilterBank;
    b->bandCount = bands;
    b->binCount = bins;
    b->bankLeft.assign(bins, 0);
    b->bankRight.assign(bins, 0);
    b->filterLeft.assign(bins, 0.f);
    b->filterRight.assign(bins, 0.f);
    b->scaling.assign(bands, 0.f);
    const float top = barkOf(float(sampleRate) / 2.f);
    // Band centres run from 0 to top inclusive, hence bands - 1 gaps; bands must be at least 2.
    const float interval = top / float(bands - 1);
    const float df = float(sampleRate) / (2.f * float(bins));
    for (int i = 0; i < bins; ++i) {
        const float m = barkOf(df * float(i));
        if (m > top)
            break;
        int j = int(std::floor(m / interval));
        float w;
        if (j > bands - 2) {
            j = bands - 2;
            w = 1.f;
        } else {
            // With an interval of 2 and m = 5, j is 2 and w is 0.5, so the bin is shared equally
            // by bands 2 and 3.
            w = (m - float(j) * interval) / interval;
        }
        b->bankLeft[i] = j;
        b->filterLeft[i] = 1.f - w;
        b->bankRight[i] = j + 1;
        b->filterRight[i] = w;
    }
    std::vector<float> sums(bands, 0.f);
    for (int i = 0; i < bins; ++i) {
        sums[b->bankLeft[i]] += b->filterLeft[i];
        sums[b->bankRight[i]] += b->filterRight[i];
    }
    for (int k = 0; k < bands; ++k)
        b->scaling[k] = 1.f / sums[k];
    return b;
}

void filterBankFree(FilterBank* bank)
{
    delete bank;
}

VOXTRI_WIDE
void filterBankApply(const FilterBank* b, const float* power, float* bands)
{
    for (int k = 0; k < b->bandCount; ++k)
        bands[k] = 0.f;
    const int* bl = b->bankLeft.data();
    const int* br = b->bankRight.data();
    const float* fl = b->filterLeft.data();
    const float* fr = b->filterRight.data();
    // Neighbouring bins feed the same pair of bands (left j, right j + 1):
    // the pair's sums stay in registers while it lasts instead of going
    // through memory on every bin. Each band still adds in bin order.
    int cur = -1;
    float lo = 0.f, hi = 0.f;
    for (int i = 0; i < b->binCount; ++i) {
        const int j = bl[i];
        if (br[i] != j + 1) {
            if (cur >= 0) {
                bands[cur] = lo;
                bands[cur + 1] = hi;
                cur = -1;
            }
            bands[j] += fl[i] * power[i];
            bands[br[i]] += fr[i] * power[i];
            continue;
        }
        if (j != cur) {
            // Store before reloading: moving from pair (3, 4) to (4, 5), lo must start from the
            // sum just written back as hi.
            if (cur >= 0) {
                bands[cur] = lo;
                bands[cur + 1] = hi;
            }
            cur = j;
            lo = bands[j];
            hi = bands[j + 1];
        }
        lo += fl[i] * power[i];
        hi += fr[i] * power[i];
    }
    if (cur >= 0) {
        bands[cur] = lo;
        bands[cur + 1] = hi;
    }
}

}  // namespace voxtri
