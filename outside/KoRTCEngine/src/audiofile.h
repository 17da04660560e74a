#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kortc {

// Decodes the first sound track of a file (any format FFmpeg reads) to
// 16-bit mono samples at `sampleRate`. False, with the reason, when the file
// cannot be read or holds no sound.
bool DecodeSoundFile(const std::string& path, int sampleRate, std::vector<int16_t>& out, std::string* error);

// The loudest sample of the span as a percent of full scale, scaled by
// the playout volume (0..100).
uint32_t PlayedLevel(const int16_t* samples, size_t count, int volume);

} // namespace kortc
