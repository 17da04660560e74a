#pragma once
// The client's start-up sequence; main() only calls it.

#include <QString>

int KoMeetingMain(int argc, char* argv[]);

// Start type of an argument vector: 1 "-KoChat Start", 2 "-KoChat Join"
// (each only with exactly three arguments), else 0.
int StartTypeOf(int argc, char* argv[]);

// The first start's consent dialog, run modally; true only for "同意".
bool AskPrivacyConsent();
