#pragma once

// The speech SDK's C layer as the speech bridge uses it: configuration,
// recognizer, its three events, continuous start and stop. Handles are
// released with spx_handle_release. Results are SPX_OK (0) or an error.

#include <stdint.h>

#if defined(SPEECHSDK_BUILD)
#define SPX_API __attribute__((visibility("default")))
#else
#define SPX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef uintptr_t SPXHANDLE;
typedef int SPXHR;

#define SPX_OK 0
#define SPXERR_INVALID_ARG 5
#define SPXERR_INVALID_HANDLE 0x21
#define SPXERR_TIMEOUT 6

// Result reasons and cancellation reasons.
#define SPX_REASON_NO_MATCH 0
#define SPX_REASON_RECOGNIZING_SPEECH 2
#define SPX_REASON_RECOGNIZED_SPEECH 3
#define SPX_CANCELLATION_ERROR 1
#define SPX_CANCELLATION_END_OF_STREAM 2

typedef void (*PRECOGNITION_CALLBACK_FUNC)(SPXHANDLE recognizer, SPXHANDLE event, void* context);

SPX_API SPXHR speech_config_from_subscription(SPXHANDLE* config, const char* key, const char* region);
SPX_API SPXHR source_lang_config_from_language(SPXHANDLE* language, const char* name);
SPX_API SPXHR recognizer_create_speech_recognizer_from_source_lang_config(SPXHANDLE* recognizer, SPXHANDLE config,
                                                                          SPXHANDLE language, SPXHANDLE audio);
SPX_API SPXHR recognizer_recognizing_set_callback(SPXHANDLE recognizer, PRECOGNITION_CALLBACK_FUNC callback, void* context);
SPX_API SPXHR recognizer_recognized_set_callback(SPXHANDLE recognizer, PRECOGNITION_CALLBACK_FUNC callback, void* context);
SPX_API SPXHR recognizer_canceled_set_callback(SPXHANDLE recognizer, PRECOGNITION_CALLBACK_FUNC callback, void* context);
SPX_API SPXHR recognizer_start_continuous_recognition_async(SPXHANDLE recognizer, SPXHANDLE* async);
SPX_API SPXHR recognizer_start_continuous_recognition_async_wait_for(SPXHANDLE async, uint32_t milliseconds);
SPX_API SPXHR recognizer_stop_continuous_recognition_async(SPXHANDLE recognizer, SPXHANDLE* async);
SPX_API SPXHR recognizer_stop_continuous_recognition_async_wait_for(SPXHANDLE async, uint32_t milliseconds);

// Inside an event callback: the event's values.
SPX_API SPXHR recognizer_event_get_reason(SPXHANDLE event, int* reason);
// UTF-8 text; `size` bytes at most including the NUL.
SPX_API SPXHR recognizer_event_get_text(SPXHANDLE event, char* text, uint32_t size);
SPX_API SPXHR recognizer_event_get_cancellation(SPXHANDLE event, int* reason, int* errorCode);
SPX_API SPXHR recognizer_event_get_error_details(SPXHANDLE event, char* text, uint32_t size);

// Ends a handle; a recognizer's events stop before this returns.
SPX_API SPXHR spx_handle_release(SPXHANDLE handle);

#ifdef __cplusplus
}
#endif
