#pragma once
// The client's start-up sequence; main() only calls it.

#include <QString>

int KoMeetingMain(int argc, char* argv[]);

// First-start consent, kept in <user data>/user_data/start.ini as
// "version/first_start": missing or true means it was never given.
bool IsFirstStartDone();
void SetFirstStartDone(bool done);

// Start type of an argument vector: 1 "-KoChat Start", 2 "-KoChat Join"
// (each only with exactly three arguments), else 0.
int StartTypeOf(int argc, char* argv[]);
