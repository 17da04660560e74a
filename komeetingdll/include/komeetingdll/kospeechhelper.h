#pragma once

#include <QString>

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <stack>
#include <string>

#include <Vocalis/SpeechCallback.h>

#include "komeetingdll/komeetingdll_global.h"

class IKoMsgListener;
class QLibrary;

// Live captions of the local user's speech: loads the speech bridge (the
// program folder's libVocalis.so) when present, configures, starts and stops
// continuous recognition, and turns each utterance into a caption message to
// the other participants and a local caption line (2189). Reports arrive on
// the bridge's threads; the counters and maps are guarded by one lock.
class KOMEETINGDLL_EXPORT CKoSpeechHelper : public SpeechCallback {
public:
    virtual ~CKoSpeechHelper();
    static CKoSpeechHelper& GetInstance();

    void SetListener(IKoMsgListener* listener);
    bool TranslationContinuousRecognition(int iLocalLanguage, int iSubtitleLanguage);
    void StartContinuousRecognition();
    void StopContinuousRecognition();
    bool IsStartRecognition() const { return m_bStartRecognition; }
    void LoadSDKLibrary();
    void LoadSDKLibrary_Win10();
    bool IsBridgeLoaded() const { return m_hSpeechModule != nullptr; }

    void OnGetRecognizingText(std::wstring text) override;
    void OnGetRecognizedText(std::wstring text) override;
    void OnCanceledRecognize(std::string errorCode, std::string errorDetail) override;

    void ShowTranslateMsg(std::wstring text, int sentenceId);
    // Translation of UTF-8 text into English (1) or Chinese (0); empty when none.
    std::string Http_Request(std::string text, int targetLanguage);

    bool FindMessageIdInMap(std::string messageId, int& sentenceId);
    void InsertMessageIdInMap(std::string messageId, int sentenceId);
    bool FindSendIDInMap(int sentenceId, std::string& messageId);
    void InsertSendIDInMap(int sentenceId, std::string messageId);
    bool FindSentenceIdInMapAccordingRecognizeID(int recognizeId, int& sentenceId);
    void InsertRecognizeIdSentenceIDInMap(int recognizeId, int sentenceId);
    void ClearMessageIDSentenceIDMap();
    void ClearSendIDInMap();
    void ClearRecognizeIDSentenceIDMap();
    void ClearRecognizeId();
    void ClearSentenceId();

    std::wstring StringToWString(const std::string& text);
    std::string WStringToString(const std::wstring& text);
    static void HexTo_str(unsigned char* destination, unsigned char* source, int length);
    static void pop_last(std::stack<std::wstring>& stack);

    // Entries kept per map; the oldest go first.
    static constexpr size_t kMaxMapEntries = 3000;

    // Next caption sentence id, shared with the meeting room's captions of
    // other participants; advance it atomically.
    std::atomic<int> m_iSentenceId{0};

private:
    CKoSpeechHelper();
    void Report(const std::wstring& text, bool final);
    int RecognizeId();

    VocalisSetCallbackFn m_pfnSetCallback = nullptr;
    VocalisStartContinuousRecognitionFn m_pfnStartContinuousRecognition = nullptr;
    VocalisStopContinuousRecognitionFn m_pfnStopContinuousRecognition = nullptr;
    VocalisRecognitionContinuousRecognitionFn m_pfnRecognitionContinuousRecognition = nullptr;
    QLibrary* m_hSpeechModule = nullptr;
    std::atomic<int> m_iSpeechLanguage{0};
    std::mutex m_mu; // the maps and m_iRecognizeId
    std::map<std::string, int> m_mapMessageIDSentenceID;
    std::deque<std::string> m_messageIdOrder;
    std::map<int, std::string> m_mapSendID;
    int m_iRecognizeId = 0;
    std::map<int, int> m_mapRecognizeIDSentenceID;
    std::atomic<IKoMsgListener*> m_pListener{nullptr};
    std::atomic<bool> m_bStartRecognition{false};
};
