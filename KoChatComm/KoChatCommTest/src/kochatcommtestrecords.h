#pragma once

// The fixed test data the test program plays the chat application with.

#include <string>

namespace kochattest {

// The chat user the bridge is started for: 24 hexadecimal characters.
extern const char kTestUserId[];

// {"type":"11000","value":{"persons":[...]}}: 20 persons with the openIds 0
// to 19, then one further person.
std::string BuildStartRecord();
// {"appId":...,"msg":{"type":"11002","value":{meeting id, global id, password}}}
std::string JoinRecord();
// {"appId":...,"msg":{"type":"11001","value":{"persons":[8 persons]}}}
std::string AnswerRecord();
// True when a reply of the meeting program asks for the answer record.
bool WantsAnswer(const std::string& strThird);

} // namespace kochattest
