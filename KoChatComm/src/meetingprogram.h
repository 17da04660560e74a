#pragma once

// The chat application's meeting program as the bridge sees it: where it
// lies, what it is started with, and which running processes are copies of it.

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace kochat {

// "CKoChatComm::Init@<first>@<second>@<third>@<host program file name>".
std::string BuildInitParam(const std::string& first, const std::string& second, const std::string& third,
                           const std::string& hostProgramName);
// "CKoChatComm::OnAssistantMessage;" and the seven fields, ";" between them.
QString AssistantMessageText(const std::string& a1, const std::string& a2, const std::string& a3,
                             const std::string& a4, const std::string& a5, uint64_t value, const std::string& a7);
// Folder of the file this code was loaded from (the library, or the program
// it is linked into); empty when unknown.
QString ModuleFolder();
// "<folder>/MeetingManager"
QString MeetingProgramPath(const QString& folder);
// Process ids of this user's copies whose executable name is exactly
// "MeetingManager" (letter case included).
std::vector<unsigned> ExactMeetingProgramIds();
// True when a process named "MeetingManager" in any letter case runs.
bool AnyMeetingProgramRunning();
// Ends the exact-name copies and waits (bounded) for them to go; returns
// how many were ended.
int TerminateMeetingPrograms();
// Starts the program with the parameter as its one argument, detached;
// false (with the reason logged) when it could not be started.
bool StartMeetingProgram(const QString& programPath, const std::string& param);

} // namespace kochat
