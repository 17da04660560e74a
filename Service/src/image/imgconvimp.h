#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace Aux::ImgConv {

// True when the file's first frame marker is a baseline (0xFFC0) or
// progressive (0xFFC2) JPEG frame.
bool IsReencodableJpeg(std::FILE* file);
// The conversion itself: re-encode or copy; an existing target is kept.
bool ImageCovert(const std::wstring& src, const std::wstring& dst, int& width, int& height);
// The size of a file, 0 when there is none.
uint64_t GetFindFileSize(const std::wstring& path);

} // namespace Aux::ImgConv
