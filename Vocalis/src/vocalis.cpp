// The speech recognition bridge over the speech SDK's class layer. One private
// object holds the recognizer and the caller's callback; the SDK's event
// threads report through it.

#include <Vocalis/SpeechCallback.h>

#include <SpeechSDK/speechapi_cxx.h>

#include <QString>

#include <clocale>
#include <locale.h>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#define VOCALIS_API extern "C" __attribute__((visibility("default")))

namespace vocalis {

using namespace speechsdk;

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

    // A configuration or recognizer that cannot be built throws before the
    // stored recognizer is touched: the previous one stays.
    void Configure(const std::wstring& key, const std::wstring& region, int language)
    {
        auto config = SpeechConfig::FromSubscription(QString::fromStdWString(key).toStdString(),
                                                     QString::fromStdWString(region).toStdString());
        auto source = SourceLanguageConfig::FromLanguage(language != 0 ? "en-US" : "zh-CN");
        auto fresh = SpeechRecognizer::FromConfig(config, source);
        fresh->Recognizing.Connect([this](const SpeechRecognitionEventArgs& e) {
            if (e.Result.Reason == ResultReason::RecognizingSpeech && m_callback)
                m_callback->OnGetRecognizingText(Wide(e.Result.Text));
        });
        fresh->Recognized.Connect([this](const SpeechRecognitionEventArgs& e) {
            if (e.Result.Reason == ResultReason::RecognizedSpeech && m_callback)
                m_callback->OnGetRecognizedText(Wide(e.Result.Text));
        });
        fresh->Canceled.Connect([this](const SpeechRecognitionCanceledEventArgs& e) {
            if (e.Reason != CancellationReason::Error || !m_callback)
                return;
            const std::string detail = Narrow(Wide(e.ErrorDetails));
            m_callback->OnCanceledRecognize(std::to_string(e.ErrorCode), detail);
        });
        m_recognizer = std::move(fresh); // the previous one is released here
    }

    void Start()
    {
        if (m_recognizer)
            m_recognizer->StartContinuousRecognitionAsync().get();
    }

    void Stop()
    {
        if (m_recognizer)
            m_recognizer->StopContinuousRecognitionAsync().get();
    }

private:
    SpeechCallback* m_callback = nullptr;
    std::shared_ptr<SpeechRecognizer> m_recognizer;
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
