#pragma once

// The speech recognition bridge: continuous recognition of the default audio
// input, reported to one callback on the speech library's threads. Texts are
// std::wstring (UTF-32 on Linux); error texts are UTF-8.

#include <string>

class SpeechCallback {
public:
    virtual void OnGetRecognizingText(std::wstring text) = 0;
    virtual void OnGetRecognizedText(std::wstring text) = 0;
    virtual void OnCanceledRecognize(std::string errorCode, std::string errorDetail) = 0;

protected:
    ~SpeechCallback() = default;
};

// The bridge's exports, looked up by these names.
using VocalisSetCallbackFn = bool (*)(SpeechCallback* callback);
using VocalisStartContinuousRecognitionFn = void (*)();
using VocalisStopContinuousRecognitionFn = void (*)();
// language: 0 "zh-CN", any other value "en-US".
using VocalisRecognitionContinuousRecognitionFn = void (*)(std::wstring key, std::wstring region, int language);
