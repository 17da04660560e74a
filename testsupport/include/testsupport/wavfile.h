#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace km::test {

// 16-bit mono PCM WAV files, as the engine's sound files are.
void WriteWav(const std::string& path, uint32_t rate, const std::vector<int16_t>& samples);
// The samples of a 16-bit mono WAV file's "data" chunk (other chunks passed
// over); empty when the file has none.
std::vector<int16_t> ReadWav(const std::string& path);

} // namespace km::test
