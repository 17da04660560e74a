#pragma once
// Small helpers shared by the signalling controller's source files.

#include <cstddef>
#include <cstdint>
#include <string>

class CKoSignalHelper;

namespace kosignal {

// Posts to the controller's listener (the payload is freed when there is none).
void PostFrom(CKoSignalHelper& helper, int msg, uintptr_t wParam, uintptr_t lParam);

// The number formed by the text's leading decimal digits; 0 when there are
// none or they do not fit 32 bits.
int32_t LeadingInt(const std::string& text);

// Copies at most width-1 bytes and terminates with NUL.
void CopyText(char* field, size_t width, const std::string& text);

} // namespace kosignal
