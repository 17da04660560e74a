#pragma once
// Only in programs that link KoRTCEngineLoader (see src/loader.cpp): loads
// the engine library on a thread of its own, so that the first call that
// needs the engine finds it loaded (or waits for the rest of that load).
void KoRTCEngineLoadInBackground();
