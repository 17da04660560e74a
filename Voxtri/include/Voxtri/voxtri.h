/*
 * Exposes the audio processing as plain C functions around one opaque EngineState, so callers hold
 * a pointer without seeing its layout. aecQnToKvInit takes the address of that pointer, and the
 * other calls that work on an engine take the pointer itself. Near and far frames go in together
 * through aecQnToKvInitProc.
 */
#pragma once
/* Voxtri: echo cancellation, noise suppression and gain control for 20 ms
 * frames of 16-bit mono audio at 16, 32 or 48 kHz. One instance per process;
 * the caller serialises every call. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define VOXTRI_EXPORT __attribute__((visibility("default")))
#else
#define VOXTRI_EXPORT
#endif

typedef struct EngineState EngineState;

/* 276 bytes: 69 consecutive 32-bit fields. */
typedef struct AudioStat {
    int32_t version;
    int32_t echoCancelOn;
    int32_t delayMs;
    float echoLossDb[3];
    int32_t echoStatValue;
    int32_t echoStatPeak;
    int32_t ansOn;
    int32_t aiDenoiseOn;
    int32_t noiseSuppressDb;
    int32_t nsWeight;
    /* The three band arrays span bytes 48 to 263, so agcEnabled sits at byte 264; resizing one
       moves the later fields for callers already compiled. */
    float bandLevelDb[18];
    float bandSnrDb[18];
    float bandEchoDb[18];
    int32_t agcEnabled;
    float maxGain;
    float fixedGain;
} AudioStat;

VOXTRI_EXPORT int aecQnToKvInit(EngineState** handle, int sampleRate);
/* No length is passed, so buffers must fit the rate: 320 samples at 16 kHz, 960 at 48 kHz. */
VOXTRI_EXPORT int aecQnToKvInitProc(EngineState* handle, const int16_t* nearFrame, const int16_t* farFrame,
                                    int16_t* out);
VOXTRI_EXPORT int aecQnToKvRelease(EngineState* handle);
VOXTRI_EXPORT int aecQnToKvGetVerion(void);
VOXTRI_EXPORT int aecQnToKvSetAiDenoise(EngineState* handle, unsigned int on);
VOXTRI_EXPORT int aecQnToKvSetNoiseSprssWght(EngineState* handle, int weight);
VOXTRI_EXPORT int aecQnToKvSetEchoCancel(EngineState* handle, unsigned int on);
VOXTRI_EXPORT int aecQnToKvSetAgc(EngineState* handle, unsigned int on, float maxGain, float fixedGain);
VOXTRI_EXPORT int aecQnToKvSetNoiseS(EngineState* handle, int level);
VOXTRI_EXPORT int aecQnToKvSetAns(EngineState* handle, unsigned int on);
VOXTRI_EXPORT int aecQnToKvGetAudioStat(EngineState* handle, AudioStat* stat);
VOXTRI_EXPORT int setEchoSpressGrade(EngineState* handle, unsigned int grade);

#ifdef __cplusplus
}
#endif
