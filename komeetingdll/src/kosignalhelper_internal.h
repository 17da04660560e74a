#pragma once
// Small helpers shared by the signalling controller's source files.

#include <cstddef>
#include <cstdint>
#include <string>

#include <json/json.h>

class CKoSignalHelper;

namespace kosignal {

// Posts to the controller's listener (the payload is freed when there is none).
void PostFrom(CKoSignalHelper& helper, int msg, uintptr_t wParam, uintptr_t lParam);

// The number formed by the text's leading decimal digits; 0 when there are
// none or they do not fit 32 bits.
int32_t LeadingInt(const std::string& text);

// Copies at most width-1 bytes and terminates with NUL; a cut never splits a
// UTF-8 character, so the service always gets whole characters.
void CopyText(char* field, size_t width, const std::string& text);

// A JSON object read from text; false for empty text, bad JSON or a non-object.
bool ParseObject(const std::string& text, Json::Value& root);
// A member of the expected type; false (out unchanged) when missing or of another type.
bool ReadInt(const Json::Value& root, const char* key, int& out);
bool ReadText(const Json::Value& root, const char* key, std::string& out);

} // namespace kosignal
