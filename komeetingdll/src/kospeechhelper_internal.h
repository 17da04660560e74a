#pragma once

#include <string>

namespace speech {
// The translation a translator reply holds for the target (1 English,
// 0 Chinese): the text of the last matching element; empty when none.
std::string PickTranslation(const std::string& reply, int targetLanguage);
} // namespace speech
