#pragma once

// The speech SDK's class layer over its C functions: configurations, the
// recognizer and its events. Every failure of the C layer is thrown as a
// std::runtime_error naming the code; the caller decides what to catch.

#include "SpeechSDK/speechapi_c.h"

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace speechsdk {

inline void ThrowIfFail(SPXHR hr)
{
    if (hr != SPX_OK)
        throw std::runtime_error("Exception with error code: " + std::to_string(hr));
}

// One handle of the C layer, released when the last owner goes.
class HandleOwner {
public:
    explicit HandleOwner(SPXHANDLE h) : m_h(h) {}
    ~HandleOwner()
    {
        if (m_h)
            spx_handle_release(m_h);
    }
    HandleOwner(const HandleOwner&) = delete;
    HandleOwner& operator=(const HandleOwner&) = delete;
    SPXHANDLE get() const { return m_h; }

private:
    SPXHANDLE m_h;
};

class SpeechConfig {
public:
    static std::shared_ptr<SpeechConfig> FromSubscription(const std::string& key, const std::string& region)
    {
        SPXHANDLE h = 0;
        ThrowIfFail(speech_config_from_subscription(&h, key.c_str(), region.c_str()));
        return std::shared_ptr<SpeechConfig>(new SpeechConfig(h));
    }
    SPXHANDLE handle() const { return m_h.get(); }

private:
    explicit SpeechConfig(SPXHANDLE h) : m_h(h) {}
    HandleOwner m_h;
};

class SourceLanguageConfig {
public:
    static std::shared_ptr<SourceLanguageConfig> FromLanguage(const std::string& language)
    {
        SPXHANDLE h = 0;
        ThrowIfFail(source_lang_config_from_language(&h, language.c_str()));
        return std::shared_ptr<SourceLanguageConfig>(new SourceLanguageConfig(h));
    }
    SPXHANDLE handle() const { return m_h.get(); }

private:
    explicit SourceLanguageConfig(SPXHANDLE h) : m_h(h) {}
    HandleOwner m_h;
};

enum class ResultReason { NoMatch = SPX_REASON_NO_MATCH, RecognizingSpeech = SPX_REASON_RECOGNIZING_SPEECH, RecognizedSpeech = SPX_REASON_RECOGNIZED_SPEECH };
enum class CancellationReason { Error = SPX_CANCELLATION_ERROR, EndOfStream = SPX_CANCELLATION_END_OF_STREAM };

struct RecognitionResult {
    ResultReason Reason = ResultReason::NoMatch;
    std::string Text; // UTF-8
};

namespace detail {
inline std::string EventText(SPXHANDLE event, SPXHR (*get)(SPXHANDLE, char*, uint32_t))
{
    std::string buffer(4096, '\0');
    if (get(event, &buffer[0], uint32_t(buffer.size())) != SPX_OK)
        return {};
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return buffer;
}
} // namespace detail

// Values copied out of the C event while its callback runs.
class SpeechRecognitionEventArgs {
public:
    explicit SpeechRecognitionEventArgs(SPXHANDLE event)
    {
        int reason = SPX_REASON_NO_MATCH;
        if (recognizer_event_get_reason(event, &reason) == SPX_OK)
            Result.Reason = static_cast<ResultReason>(reason);
        Result.Text = detail::EventText(event, &recognizer_event_get_text);
    }
    RecognitionResult Result;
};

class SpeechRecognitionCanceledEventArgs {
public:
    explicit SpeechRecognitionCanceledEventArgs(SPXHANDLE event)
    {
        int reason = 0, code = 0;
        if (recognizer_event_get_cancellation(event, &reason, &code) == SPX_OK) {
            Reason = static_cast<CancellationReason>(reason);
            ErrorCode = code;
        }
        ErrorDetails = detail::EventText(event, &recognizer_event_get_error_details);
    }
    CancellationReason Reason = CancellationReason::EndOfStream;
    int ErrorCode = 0;
    std::string ErrorDetails; // UTF-8
};

// Handlers of one event; connected before recognition starts.
template <typename Args>
class EventSignal {
public:
    void Connect(std::function<void(const Args&)> handler)
    {
        std::lock_guard<std::mutex> lock(m_mu);
        m_handlers.push_back(std::move(handler));
    }
    void Signal(const Args& args)
    {
        std::vector<std::function<void(const Args&)>> handlers;
        {
            std::lock_guard<std::mutex> lock(m_mu);
            handlers = m_handlers;
        }
        for (auto& h : handlers)
            h(args);
    }

private:
    std::mutex m_mu;
    std::vector<std::function<void(const Args&)>> m_handlers;
};

// A recognizer without an audio configuration listens to the default microphone.
class SpeechRecognizer {
public:
    static std::shared_ptr<SpeechRecognizer> FromConfig(const std::shared_ptr<SpeechConfig>& config,
                                                        const std::shared_ptr<SourceLanguageConfig>& language)
    {
        SPXHANDLE h = 0;
        ThrowIfFail(recognizer_create_speech_recognizer_from_source_lang_config(&h, config->handle(), language->handle(), 0));
        std::shared_ptr<SpeechRecognizer> r(new SpeechRecognizer(h));
        ThrowIfFail(recognizer_recognizing_set_callback(h, &SpeechRecognizer::OnRecognizing, r.get()));
        ThrowIfFail(recognizer_recognized_set_callback(h, &SpeechRecognizer::OnRecognized, r.get()));
        ThrowIfFail(recognizer_canceled_set_callback(h, &SpeechRecognizer::OnCanceled, r.get()));
        return r;
    }

    // The handle goes first: its events have stopped before the signals do.
    ~SpeechRecognizer() { m_h.reset(); }

    std::future<void> StartContinuousRecognitionAsync()
    {
        return Run(&recognizer_start_continuous_recognition_async, &recognizer_start_continuous_recognition_async_wait_for);
    }
    std::future<void> StopContinuousRecognitionAsync()
    {
        return Run(&recognizer_stop_continuous_recognition_async, &recognizer_stop_continuous_recognition_async_wait_for);
    }

    EventSignal<SpeechRecognitionEventArgs> Recognizing;
    EventSignal<SpeechRecognitionEventArgs> Recognized;
    EventSignal<SpeechRecognitionCanceledEventArgs> Canceled;

private:
    explicit SpeechRecognizer(SPXHANDLE h) : m_h(std::make_unique<HandleOwner>(h)) {}

    std::future<void> Run(SPXHR (*begin)(SPXHANDLE, SPXHANDLE*), SPXHR (*waitFor)(SPXHANDLE, uint32_t))
    {
        SPXHANDLE async = 0;
        ThrowIfFail(begin(m_h->get(), &async));
        auto owner = std::make_shared<HandleOwner>(async);
        return std::async(std::launch::deferred, [owner, waitFor] { ThrowIfFail(waitFor(owner->get(), UINT32_MAX)); });
    }

    static void OnRecognizing(SPXHANDLE, SPXHANDLE event, void* self)
    {
        static_cast<SpeechRecognizer*>(self)->Recognizing.Signal(SpeechRecognitionEventArgs(event));
    }
    static void OnRecognized(SPXHANDLE, SPXHANDLE event, void* self)
    {
        static_cast<SpeechRecognizer*>(self)->Recognized.Signal(SpeechRecognitionEventArgs(event));
    }
    static void OnCanceled(SPXHANDLE, SPXHANDLE event, void* self)
    {
        static_cast<SpeechRecognizer*>(self)->Canceled.Signal(SpeechRecognitionCanceledEventArgs(event));
    }

    std::unique_ptr<HandleOwner> m_h;
};

} // namespace speechsdk
