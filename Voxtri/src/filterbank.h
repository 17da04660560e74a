#pragma once
// Triangular Bark-scale filter bank over a power spectrum.

#include <vector>

namespace voxtri {

struct FilterBank {
    std::vector<int> bankLeft, bankRight;
    std::vector<float> filterLeft, filterRight;
    std::vector<float> scaling;
    int bandCount = 0;
    int binCount = 0;
};

float barkOf(float hz);
FilterBank* filterBankCreate(int bands, int sampleRate, int bins);
void filterBankFree(FilterBank* bank);
void filterBankApply(const FilterBank* bank, const float* power, float* bands);

}  // namespace voxtri
