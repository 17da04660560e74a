/*
 * Drives a speech engine loaded at run time and turns what it hears into two-language subtitle
 * records. Once the engine's entry points are bound and it holds a pointer to this object, its
 * texts reach Report, which translates them if the other language is shown, ties them to a
 * sentence id and a message id, sends both records and posts one language to the listener. One
 * mutex guards the id maps and the recognize id, while the sentence counter is atomic.
 * TranslationContinuousRecognition sets the spoken language, which decides the side a text lands
 * on.
 */
#include "komeetingdll/kospeechhelper.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QLibrary>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "komeetingdll/cglobal.h"
#include "komeetingdll/koaccounthelper.h"
#include "komeetingdll/komsgpayload.h"
#include "komeetingdll/kortchelper.h"
#include "komeetingdll/kosignalhelper.h"

namespace {

void Log(const std::string& line)
{
    CKoRTCHelper::GetInstance().WriteLog("[Speech]" + line);
}

std::string Utf8(const std::wstring& w) { return QString::fromStdWString(w).toUtf8().toStdString(); }
std::wstring Wide(const std::string& utf8) { return QString::fromUtf8(utf8.c_str()).toStdWString(); }

// Must stay the counterpart of the new char16_t[] in ShowTranslateMsg: array form, same element
// type.
void DeleteSubtitleText(void* p) { delete[] static_cast<char16_t*>(p); }

// Drops entries from begin() until at most max remain. In a map ordered by rising ids, those are
// the oldest ones.
template <typename Map>
void Bound(Map& map, size_t max)
{
    while (map.size() > max)
        map.erase(map.begin());
}

} // namespace

CKoSpeechHelper& CKoSpeechHelper::GetInstance()
{
    static CKoSpeechHelper instance;
    return instance;
}

CKoSpeechHelper::CKoSpeechHelper()
{
    RegisterMsgRecordDeleter(KoMsgPayloadKind::SubtitleText, &DeleteSubtitleText);
    LoadSDKLibrary();
    m_iSentenceId = 0;
    m_iRecognizeId = 0;
}

CKoSpeechHelper::~CKoSpeechHelper()
{
    // Order matters: recognition ends first, then the engine gives up its pointer to this object,
    // and only then is its code unloaded. Unloading earlier would leave the m_pfn pointers aimed
    // at unmapped code.
    StopContinuousRecognition();
    if (m_hSpeechModule) {
        if (m_pfnSetCallback)
            m_pfnSetCallback(nullptr);
        // Deleting a QLibrary does not unload it, so the unload is explicit.
        m_hSpeechModule->unload();
        delete m_hSpeechModule;
        m_hSpeechModule = nullptr;
    }
}

void CKoSpeechHelper::LoadSDKLibrary()
{
    // Loaded on every system where the program folder holds the bridge.
    Log("LoadSDKLibrary");
    LoadSDKLibrary_Win10();
}

void CKoSpeechHelper::LoadSDKLibrary_Win10()
{
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/libVocalis.so");
    if (!QFileInfo::exists(path)) {
        Log("加载Vocalis.dll动态库失败\n");
        return;
    }
    auto* lib = new QLibrary(path);
    if (!lib->load()) {
        Log("加载Vocalis.dll动态库失败\n");
        delete lib;
        return;
    }
    // From here the object owns the library until the destructor. Entry points are resolved one by
    // one, and a missing symbol resolves to null, so each caller tests its pointer before use.
    m_hSpeechModule = lib;
    m_pfnSetCallback = reinterpret_cast<VocalisSetCallbackFn>(lib->resolve("SetCallback"));
    m_pfnStartContinuousRecognition =
        reinterpret_cast<VocalisStartContinuousRecognitionFn>(lib->resolve("StartContinuousRecognition"));
    m_pfnStopContinuousRecognition =
        reinterpret_cast<VocalisStopContinuousRecognitionFn>(lib->resolve("StopContinuousRecognition"));
    m_pfnRecognitionContinuousRecognition =
        reinterpret_cast<VocalisRecognitionContinuousRecognitionFn>(lib->resolve("RecognitionContinuousRecognition"));
    if (!m_pfnSetCallback)
        Log("Vocalis-SetCallback is NULL");
    if (!m_pfnStartContinuousRecognition)
        Log("Vocalis-StartContinuousRecognition is NULL");
    if (!m_pfnStopContinuousRecognition)
        Log("Vocalis-StopContinuousRecognition is NULL");
    if (!m_pfnRecognitionContinuousRecognition)
        Log("Vocalis-RecognitionContinuousRecognition is NULL");
    if (m_pfnSetCallback)
        m_pfnSetCallback(this);
}

void CKoSpeechHelper::SetListener(IKoMsgListener* listener)
{
    m_pListener = listener;
}

// False means nothing was started: the entry point, the key or the region is missing. True says
// only that the engine was called, since it reports nothing back here.
bool CKoSpeechHelper::TranslationContinuousRecognition(int iLocalLanguage, int iSubtitleLanguage)
{
    CKoSignalHelper& sig = CKoSignalHelper::GetInstance();
    const std::wstring key = QString::fromStdString(sig.GetSpeechKey()).toStdWString();
    const std::wstring region = QString::fromStdString(sig.GetSpeechRegion()).toStdWString();
    if (!m_pfnRecognitionContinuousRecognition)
        return false;
    // The key itself is never written anywhere.
    Log("speech region:" + Utf8(region) + ",key present:" + (key.empty() ? "0" : "1"));
    if (key.empty() || region.empty())
        return false;
    // Stored before the engine is called, because Report reads it to place each text: 1 puts the
    // text on the English side, any other value on the Chinese side.
    m_iSpeechLanguage = iLocalLanguage;
    Log("from_language:" + std::to_string(iLocalLanguage) + ",to_language:" + std::to_string(iSubtitleLanguage));
    m_pfnRecognitionContinuousRecognition(key, region, iLocalLanguage);
    return true;
}

void CKoSpeechHelper::StartContinuousRecognition()
{
    if (!m_pfnStartContinuousRecognition)
        return;
    m_pfnStartContinuousRecognition();
    m_bStartRecognition = true;
}

void CKoSpeechHelper::StopContinuousRecognition()
{
    // The flag lets a repeated stop, such as the destructor's after an explicit one, return
    // without calling the engine again.
    if (!m_pfnStopContinuousRecognition || !m_bStartRecognition)
        return;
    m_bStartRecognition = false;
    m_pfnStopContinuousRecognition();
}

void CKoSpeechHelper::OnGetRecognizingText(std::wstring text)
{
    Report(text, false);
}

void CKoSpeechHelper::OnGetRecognizedText(std::wstring text)
{
    Report(text, true);
}

int CKoSpeechHelper::RecognizeId()
{
    std::lock_guard<std::mutex> lock(m_mu);
    return m_iRecognizeId;
}

// Takes both partial and final texts. Partials of one utterance share its ids, and the final one
// closes it.
void CKoSpeechHelper::Report(const std::wstring& text, bool final)
{
    CGlobal& g = CGlobal::Instance();
    if (final)
        Log(std::string("m_b_currMeetingMute:") + (g.m_b_currMeetingMute ? "1" : "0"));
    // Muted speech is dropped before it costs a translation request or touches the ids.
    if (g.m_b_currMeetingMute)
        return;

    // The spoken side takes the text as it is. The other side is requested only when it is shown,
    // and otherwise stays empty.
    std::wstring chinese, english;
    if (m_iSpeechLanguage == 1) {
        english = text;
        Log(std::string("m_bSubtitles_Show_Chinese:") + (g.m_bSubtitles_Show_Chinese ? "1" : "0"));
        if (g.m_bSubtitles_Show_Chinese)
            chinese = Wide(Http_Request(Utf8(text), 0));
    } else {
        chinese = text;
        Log(std::string("m_bSubtitles_Show_English:") + (g.m_bSubtitles_Show_English ? "1" : "0"));
        if (g.m_bSubtitles_Show_English)
            english = Wide(Http_Request(Utf8(text), 1));
    }
    // One side is the recognised text itself, so both are empty only when nothing was recognised.
    // Returning here leaves the recognize id for the next text.
    if (final && chinese.empty() && english.empty()) {
        Log("OnGetRecognizedText: chinese_part and english_part is null. ");
        return;
    }

    // Both records go out even when one body is empty. Type 0 is Chinese and type 1 English, while
    // language holds the spoken language in both.
    std::vector<MTGMessageInfo> records(2);
    records[0].language = m_iSpeechLanguage;
    records[0].message_type = 0;
    records[0].message_body = Utf8(chinese);
    records[1].language = m_iSpeechLanguage;
    records[1].message_type = 1;
    records[1].message_body = Utf8(english);
    if (final) {
        // Two digits per byte plus the terminator: 99 bytes need 199. The cut counts bytes, not
        // characters, so 99 bytes hold 33 Chinese characters of three bytes each.
        unsigned char hex[2 * 99 + 1];
        std::string head = records[0].message_body.substr(0, 99);
        HexTo_str(hex, reinterpret_cast<unsigned char*>(head.data()), int(head.size()));
        Log("final chinese part hex:" + std::string(reinterpret_cast<char*>(hex)));
    }

    // With both counters at 0, the first partial finds no entry, takes sentence 0 and leaves the
    // sentence counter at 1. Later partials find 0 again. The final text uses it too and raises
    // the recognize id to 1, whose first text then takes sentence 1. Translation is done by now,
    // so the lock is not held over a network request.
    int recognizeId, sentenceId;
    std::string messageId;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        recognizeId = m_iRecognizeId;
        auto r = m_mapRecognizeIDSentenceID.find(recognizeId);
        if (r == m_mapRecognizeIDSentenceID.end()) {
            sentenceId = m_iSentenceId.fetch_add(1);
            m_mapRecognizeIDSentenceID.emplace(recognizeId, sentenceId);
            Bound(m_mapRecognizeIDSentenceID, kMaxMapEntries);
        } else {
            sentenceId = r->second;
        }
        // Made once per sentence, so partials and the final text carry the same message id.
        // Customer id 42 at second 1700000000 gives "421700000000-1" for the first utterance.
        auto s = m_mapSendID.find(sentenceId);
        if (s != m_mapSendID.end()) {
            messageId = s->second;
        } else {
            // Customer id and seconds, made unique per utterance by a number
            // no clearing resets (two utterances may share a second).
            static std::atomic<unsigned> s_utterance{0};
            messageId = CKoAccountHelper::GetInstance().GetCustomerId() +
                        std::to_string(QDateTime::currentSecsSinceEpoch()) + "-" + std::to_string(++s_utterance);
            m_mapSendID.emplace(sentenceId, messageId);
            Bound(m_mapSendID, kMaxMapEntries);
        }
        if (final)
            ++m_iRecognizeId;
    }
    // Called after the lock is released: the mutex is not recursive, so code that came back into
    // the map methods from here would otherwise deadlock.
    CKoSignalHelper::GetInstance().SendCustomerMessage(messageId, records);
    Log("recognizeId:" + std::to_string(recognizeId) + ",sentenceId:" + std::to_string(sentenceId) + ",messageId:" + messageId);

    // Only one language is posted. If its translation was not requested, the text is empty and
    // ShowTranslateMsg posts nothing.
    if (g.m_bOpenSubtitles)
        ShowTranslateMsg(g.m_iSubtitleLanguage == 1 ? english : chinese, sentenceId);
    else if (final)
        Log("m_bOpenSubtitles is false");
}

void CKoSpeechHelper::OnCanceledRecognize(std::string errorCode, std::string errorDetail)
{
    Log("Speech Recognize Canceled:errorCode:" + errorCode + ",errorDetail:" + errorDetail);
}

void CKoSpeechHelper::ShowTranslateMsg(std::wstring text, int sentenceId)
{
    if (text.empty())
        return;
    Log("ShowTranslateMsg:" + Utf8(text) + ",sentenceId:" + std::to_string(sentenceId));
    // UTF-16, NUL-terminated; the receiver frees it.
    const std::u16string utf16 = QString::fromStdWString(text).toStdU16String();
    // The buffer is zeroed and two units longer than the text, so the copy needs no terminator of
    // its own: "hi" fills two of four units.
    char16_t* buffer = new char16_t[utf16.size() + 2]();
    std::memcpy(buffer, utf16.data(), utf16.size() * sizeof(char16_t));
    // Going through intptr_t keeps the sign of a negative id for a receiver that casts back.
    KoPostMsg(m_pListener.load(), WM_SUBTITLE_SENTENCE, uintptr_t(buffer), uintptr_t(intptr_t(sentenceId)));
}

// sentenceId is written in either case, with -1 for an unknown message.
bool CKoSpeechHelper::FindMessageIdInMap(std::string messageId, int& sentenceId)
{
    std::lock_guard<std::mutex> lock(m_mu);
    auto it = m_mapMessageIDSentenceID.find(messageId);
    sentenceId = it == m_mapMessageIDSentenceID.end() ? -1 : it->second;
    return it != m_mapMessageIDSentenceID.end();
}

// The first sentence stored for a message id wins. A duplicate must not be queued again, or
// dropping its older queue entry would remove the map entry too early. The queue exists because
// the map's own order says nothing about age.
void CKoSpeechHelper::InsertMessageIdInMap(std::string messageId, int sentenceId)
{
    std::lock_guard<std::mutex> lock(m_mu);
    if (!m_mapMessageIDSentenceID.emplace(messageId, sentenceId).second)
        return;
    m_messageIdOrder.push_back(messageId);
    while (m_messageIdOrder.size() > kMaxMapEntries) {
        m_mapMessageIDSentenceID.erase(m_messageIdOrder.front());
        m_messageIdOrder.pop_front();
    }
}

bool CKoSpeechHelper::FindSendIDInMap(int sentenceId, std::string& messageId)
{
    std::lock_guard<std::mutex> lock(m_mu);
    auto it = m_mapSendID.find(sentenceId);
    messageId = it == m_mapSendID.end() ? std::string() : it->second;
    return it != m_mapSendID.end();
}

// emplace keeps an existing entry, so a sentence never changes its message id this way.
void CKoSpeechHelper::InsertSendIDInMap(int sentenceId, std::string messageId)
{
    std::lock_guard<std::mutex> lock(m_mu);
    m_mapSendID.emplace(sentenceId, messageId);
    Bound(m_mapSendID, kMaxMapEntries);
}

bool CKoSpeechHelper::FindSentenceIdInMapAccordingRecognizeID(int recognizeId, int& sentenceId)
{
    std::lock_guard<std::mutex> lock(m_mu);
    auto it = m_mapRecognizeIDSentenceID.find(recognizeId);
    sentenceId = it == m_mapRecognizeIDSentenceID.end() ? -1 : it->second;
    return it != m_mapRecognizeIDSentenceID.end();
}

void CKoSpeechHelper::InsertRecognizeIdSentenceIDInMap(int recognizeId, int sentenceId)
{
    std::lock_guard<std::mutex> lock(m_mu);
    m_mapRecognizeIDSentenceID.emplace(recognizeId, sentenceId);
    Bound(m_mapRecognizeIDSentenceID, kMaxMapEntries);
}

void CKoSpeechHelper::ClearMessageIDSentenceIDMap()
{
    std::lock_guard<std::mutex> lock(m_mu);
    // Both go together: an id left in the queue would later evict the same id if it had been added
    // again.
    m_mapMessageIDSentenceID.clear();
    m_messageIdOrder.clear();
}

void CKoSpeechHelper::ClearSendIDInMap()
{
    std::lock_guard<std::mutex> lock(m_mu);
    // A sentence still in progress gets a new message id with its next text.
    m_mapSendID.clear();
}

void CKoSpeechHelper::ClearRecognizeIDSentenceIDMap()
{
    std::lock_guard<std::mutex> lock(m_mu);
    m_mapRecognizeIDSentenceID.clear();
}

// Goes with ClearRecognizeIDSentenceIDMap: while old entries remain, recognize id 0 would find the
// sentence of an earlier utterance.
void CKoSpeechHelper::ClearRecognizeId()
{
    std::lock_guard<std::mutex> lock(m_mu);
    m_iRecognizeId = 0;
}

// Goes with ClearSendIDInMap in the same way, since sentence 0 would otherwise pick up an old
// message id.
void CKoSpeechHelper::ClearSentenceId()
{
    m_iSentenceId = 0;
}

std::wstring CKoSpeechHelper::StringToWString(const std::string& text)
{
    // The system's 8-bit code page is UTF-8 here.
    return Wide(text);
}

std::string CKoSpeechHelper::WStringToString(const std::wstring& text)
{
    // Converted in the user's locale; the process's C locale is put back after.
    const char* current = std::setlocale(LC_ALL, nullptr);
    // Copied at once, because the next setlocale call may overwrite the string it points to.
    const std::string saved = current ? current : "C";
    std::setlocale(LC_ALL, "");
    std::string out;
    // The first pass only measures. A character the locale cannot express gives size_t(-1), and
    // the result stays empty.
    const size_t n = std::wcstombs(nullptr, text.c_str(), 0);
    if (n != size_t(-1)) {
        out.resize(n);
        std::wcstombs(&out[0], text.c_str(), n);
    }
    std::setlocale(LC_ALL, saved.c_str());
    return out;
}

// destination needs 2 * length + 1 bytes. Byte 0xE4 becomes 'e' (14) and '4'. A length of zero or
// less writes just the terminator.
void CKoSpeechHelper::HexTo_str(unsigned char* destination, unsigned char* source, int length)
{
    static const char hex[] = "0123456789abcdef";
    for (int i = 0; i < length; ++i) {
        destination[2 * i] = hex[source[i] >> 4];
        destination[2 * i + 1] = hex[source[i] & 15];
    }
    destination[2 * (length > 0 ? length : 0)] = 0;
}

// Removes the bottom element, the one pushed first. With A, B, C pushed, the reversed stack has A
// on top; A is dropped, then B and C go back, leaving C on top again.
void CKoSpeechHelper::pop_last(std::stack<std::wstring>& stack)
{
    if (stack.empty())
        return;
    std::stack<std::wstring> reversed;
    while (!stack.empty()) {
        reversed.push(std::move(stack.top()));
        stack.pop();
    }
    reversed.pop();
    while (!reversed.empty()) {
        stack.push(std::move(reversed.top()));
        reversed.pop();
    }
}
