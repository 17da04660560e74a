#pragma once
// Recognises English speech in the audio a recognizer streams to the speech
// service: 16 kHz mono 16-bit samples in, interim and final texts out.

#include <functional>
#include <memory>
#include <string>

namespace localcloud {

class SpeechListener {
public:
    // type is "recognizing" (words so far) or "recognized" (a sentence ended).
    using Emit = std::function<void(const std::string& type, const std::string& text)>;

    // Empty with `error` set when no recogniser or English model is installed.
    static std::unique_ptr<SpeechListener> Open(Emit emit, std::string* error);
    virtual ~SpeechListener() = default;

    // Samples as they come; a sentence ends at the silence after speech.
    virtual void Feed(const char* data, size_t bytes) = 0;
    // The sentence under way, if any, is ended.
    virtual void Finish() = 0;

    static constexpr int kSampleRate = 16000;
};

} // namespace localcloud
