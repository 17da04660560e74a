// The speech recognition bridge over the speech SDK's C layer. One private
// object holds the recognizer and the caller's callback; the SDK's event
// threads report through it.

#include <Vocalis/SpeechCallback.h>

#include <SpeechSDK/speechapi_c.h>

#include <QString>

#include <clocale>
#include <locale.h>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#define VOCALIS_API extern "C" __attribute__((visibility("default")))

namespace vocalis {

void Check(SPXHR hr)
{
    if (hr != SPX_OK)
        throw std::runtime_error("Exception with error code: " + std::to_string(hr));
}

// Released handle by handle; a recognizer's events stop with its release.
struct Handle {
    SPXHANDLE h = 0;
    explicit Handle(SPXHANDLE handle) : h(handle) {}
    ~Handle()
    {
        if (h)
            spx_handle_release(h);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
};

// UTF-8 to the wide text of the callback.
std::wstring Wide(const std::string& utf8) { return QString::fromUtf8(utf8.c_str()).toStdWString(); }

// Error details in the user's multibyte encoding. The user's locale is made
// current for this thread alone: the SDK's event threads must not change the
// locale of the whole process under its other threads.
std::string Narrow(const std::wstring& text)
{
    locale_t user = newlocale(LC_CTYPE_MASK, "", locale_t(0));
    if (!user)
        user = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    if (!user)
        return {};
    const locale_t previous = uselocale(user);
    std::string out;
    const size_t n = std::wcstombs(nullptr, text.c_str(), 0);
    if (n != size_t(-1)) {
        out.resize(n);
        std::wcstombs(&out[0], text.c_str(), n);
    }
    uselocale(previous);
    freelocale(user);
    return out;
}

class CKoSpeechHelper {
public:
    virtual ~CKoSpeechHelper() = default;
    static CKoSpeechHelper& Get()
    {
        static CKoSpeechHelper helper;
        return helper;
    }

    void SetCallback(SpeechCallback* cb) { m_callback = cb; }

    void Configure(const std::wstring& key, const std::wstring& region, int language)
    {
        SPXHANDLE config = 0, lang = 0, reco = 0;
        Check(speech_config_from_subscription(&config, QString::fromStdWString(key).toUtf8().constData(),
                                              QString::fromStdWString(region).toUtf8().constData()));
        Handle configHandle(config);
        Check(source_lang_config_from_language(&lang, language != 0 ? "en-US" : "zh-CN"));
        Handle langHandle(lang);
        Check(recognizer_create_speech_recognizer_from_source_lang_config(&reco, config, lang, 0));
        auto fresh = std::make_unique<Handle>(reco);
        Check(recognizer_recognizing_set_callback(reco, &OnRecognizing, this));
        Check(recognizer_recognized_set_callback(reco, &OnRecognized, this));
        Check(recognizer_canceled_set_callback(reco, &OnCanceled, this));
        m_recognizer = std::move(fresh); // the previous one is released here
    }

    void Start()
    {
        if (!m_recognizer)
            return;
        SPXHANDLE async = 0;
        Check(recognizer_start_continuous_recognition_async(m_recognizer->h, &async));
        Handle a(async);
        Check(recognizer_start_continuous_recognition_async_wait_for(async, UINT32_MAX));
    }

    void Stop()
    {
        if (!m_recognizer)
            return;
        SPXHANDLE async = 0;
        Check(recognizer_stop_continuous_recognition_async(m_recognizer->h, &async));
        Handle a(async);
        Check(recognizer_stop_continuous_recognition_async_wait_for(async, UINT32_MAX));
    }

private:
    static std::string Text(SPXHANDLE event, SPXHR (*get)(SPXHANDLE, char*, uint32_t))
    {
        std::string buffer(4096, '\0');
        if (get(event, &buffer[0], uint32_t(buffer.size())) != SPX_OK)
            return {};
        buffer.resize(std::char_traits<char>::length(buffer.c_str()));
        return buffer;
    }

    static void OnRecognizing(SPXHANDLE, SPXHANDLE event, void* context)
    {
        int reason = 0;
        auto* self = static_cast<CKoSpeechHelper*>(context);
        if (recognizer_event_get_reason(event, &reason) == SPX_OK && reason == SPX_REASON_RECOGNIZING_SPEECH &&
            self->m_callback)
            self->m_callback->OnGetRecognizingText(Wide(Text(event, &recognizer_event_get_text)));
    }

    static void OnRecognized(SPXHANDLE, SPXHANDLE event, void* context)
    {
        int reason = 0;
        auto* self = static_cast<CKoSpeechHelper*>(context);
        if (recognizer_event_get_reason(event, &reason) == SPX_OK && reason == SPX_REASON_RECOGNIZED_SPEECH &&
            self->m_callback)
            self->m_callback->OnGetRecognizedText(Wide(Text(event, &recognizer_event_get_text)));
    }

    static void OnCanceled(SPXHANDLE, SPXHANDLE event, void* context)
    {
        int reason = 0, code = 0;
        auto* self = static_cast<CKoSpeechHelper*>(context);
        if (recognizer_event_get_cancellation(event, &reason, &code) != SPX_OK || reason != SPX_CANCELLATION_ERROR ||
            !self->m_callback)
            return;
        const std::string detail = Narrow(Wide(Text(event, &recognizer_event_get_error_details)));
        self->m_callback->OnCanceledRecognize(std::to_string(code), detail);
    }

    SpeechCallback* m_callback = nullptr;
    std::unique_ptr<Handle> m_recognizer;
};

} // namespace vocalis

VOCALIS_API bool SetCallback(SpeechCallback* callback)
{
    vocalis::CKoSpeechHelper::Get().SetCallback(callback);
    return true;
}

VOCALIS_API void RecognitionContinuousRecognition(std::wstring key, std::wstring region, int language)
{
    vocalis::CKoSpeechHelper::Get().Configure(key, region, language);
}

VOCALIS_API void StartContinuousRecognition()
{
    vocalis::CKoSpeechHelper::Get().Start();
}

VOCALIS_API void StopContinuousRecognition()
{
    vocalis::CKoSpeechHelper::Get().Stop();
}

VOCALIS_API int fnVocalis() { return 0; }
extern "C" {
__attribute__((visibility("default"))) int nVocalis = 0;
}

class __attribute__((visibility("default"))) CVocalis {
public:
    CVocalis() = default;
};
