#pragma once
// The chat application's invitation list as the signalling service takes it
// (event 012100): its key names become the meeting's, values stay.
#include <string>

// The compact rewritten JSON, or an empty text when `persons` is not JSON.
std::string InviteListForSignalling(const std::string& persons);
