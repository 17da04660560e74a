#pragma once

// Voxtri, the 3A library, loaded when sound is first processed: from the
// folder this engine was loaded from, else by the loader's search. Loaded
// at run time rather than linked, so a process that never processes sound
// never maps it (its load-time resolvers cannot run under ThreadSanitizer's
// start-up, which would keep every program using the engine from starting
// there). Once loaded it stays.

#include <Voxtri/voxtri.h>

#include <string>

namespace kortc {

struct VoxtriApi {
    decltype(&aecQnToKvInit) init = nullptr;
    decltype(&aecQnToKvInitProc) process = nullptr;
    decltype(&aecQnToKvRelease) release = nullptr;
    decltype(&aecQnToKvSetEchoCancel) setEchoCancel = nullptr;
    decltype(&aecQnToKvSetAgc) setAgc = nullptr;
    decltype(&aecQnToKvSetAns) setAns = nullptr;
    decltype(&aecQnToKvSetNoiseS) setNoiseS = nullptr;
    decltype(&aecQnToKvSetAiDenoise) setAiDenoise = nullptr;
};

// The library's functions; null, with the reason, when it cannot be loaded.
const VoxtriApi* LoadVoxtri(std::string* error);

} // namespace kortc
