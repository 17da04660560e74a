/*
 * Turns action batches and page switches into JSON texts, sends them by one of two routes, and
 * turns received texts back into sink calls. Both kinds of send meet in Send, which files the page
 * id in _sent under a key; the later result finds that key in ReportResult and removes it.
 * Incoming texts and results are posted through _hop, so parsing and sink calls run on the
 * channel's task. A received switch must also pass the sender check before the sink hears of it.
 */
#include "channels/timchannel.h"
#include "engine/enginebuild.h"

#include "channels/channeltext.h"
#include "model/peernick.h"

#include <Common/log.h>
#include <Common/path.h>
#include <Common/xdata/geometry.h>
#include <platform/logcut.h>
#include <Inkwell/boarduser.h>
#include <Service/serviceevent.h>

#include <chrono>
#include <cstdlib>

using namespace channeltext;

namespace {

constexpr wchar_t kTag[] = L"CTIMChannel";
// A "ts" beyond now by more than this counts microseconds.
constexpr int64_t kMicrosecondMargin = 1827387392;

// The tunnel's sender text as the login numbered the user (UUIDs hashed).
uint32_t UserOf(const std::string& sender)
{
    return inkwell::BoardUserNumber(QString::fromStdString(sender));
}

// Whole seconds times 1000, so the value can lag the clock by up to 999 ms. That is nothing beside
// the margin it is used with, which is about 21 days in milliseconds.
int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
               .count() *
           1000;
}

} // namespace

CTIMChannel::CTIMChannel(CTIMSketchapdEvt* sink) : _sink(sink)
{
    // Both routes are joined here whatever the IM-channel flag says, and the destructor leaves
    // both in the same way.
    Util::TIMSession::AddWhiteboardMsgSink(this);
    // The older channel is only the IM tunnel's whiteboard sink.
    inkwell::ListenToImService(this);
}

CTIMChannel::~CTIMChannel()
{
    inkwell::StopListeningToImService(this);
    Util::TIMSession::RemWhiteboardMsgSink(this);
}

void CTIMChannel::Enable(const int& enable)
{
    // The same value again must stop here, or the calls below would add or remove the tunnel sink
    // a second time.
    if (enable == _enabled)
        return;
    _enabled = enable;
    // In IM-channel mode only the flag changes; the tunnel registration is left as it was.
    if (Util::Path::GetIsKoIMChannel())
        return;
    if (enable)
        Util::TIMSession::AddWhiteboardMsgSink(this);
    else
        Util::TIMSession::RemWhiteboardMsgSink(this);
}

bool CTIMChannel::VectorMessageJson(const wid_t& sid, const IntermediateActionList& actions, std::string& out)
{
    // The records first: Action2Json writes into the writer it is given.
    JsonWriterBuffer records;
    {
        IntermediateJsonWriter writer(records);
        if (!Action2Json(actions, writer))
            return false;
    }
    JsonWriterBuffer buffer;
    IntermediateJsonWriter writer(buffer);
    writer.StartObject();
    writer.Key("type");
    writer.String("vector");
    writer.Key("data");
    writer.StartObject();
    writer.Key("page");
    writer.Uint(sid.page);
    writer.Key("wbid");
    writer.Uint64(sid.board);
    writer.Key("vectors");
    // The records are already the text of a JSON array, so they are spliced in raw. Writing them
    // as a string would quote them, and the receiver requires an array.
    writer.RawValue(records.GetString(), records.GetSize(), rapidjson::kArrayType);
    writer.Key("senderNick");
    const std::string nick = Util::Path::GetCurrentUserNameUtf8();
    writer.String(nick.c_str());
    writer.EndObject();
    writer.EndObject();
    out = buffer.GetString();
    return true;
}

std::string CTIMChannel::SwitchPageMessageJson(const wid_t& sid, const uint64_t& ts, const uint64_t& tpl,
                                               const uint32_t& page_count, const wchar_t* url,
                                               const uint32_t& image_mode)
{
    JsonWriterBuffer buffer;
    IntermediateJsonWriter writer(buffer);
    // User 42 switching at ts 1700000000000 gives the ID "42_1700000000000".
    const std::string id = std::to_string(Util::Path::GetCurrentUID()) + "_" + std::to_string(static_cast<int64_t>(ts));
    // Sent as decimal text, where the web socket's SwitchPageJson writes the same value as a
    // number.
    const std::string resource = std::to_string(tpl);
    const std::string nick = Util::Path::GetCurrentUserNameUtf8();
    writer.StartObject();
    writer.Key("type");
    writer.String("switchPage");
    writer.Key("data");
    writer.StartObject();
    writer.Key("ID");
    writer.String(id.c_str());
    writer.Key("resource");
    writer.String(resource.c_str());
    writer.Key("WBID");
    writer.Uint64(sid.board);
    writer.Key("curPage");
    writer.Uint(sid.page);
    writer.Key("totalPage");
    writer.Uint(page_count);
    writer.Key("ts");
    writer.Int64(static_cast<int64_t>(ts));
    writer.Key("senderNick");
    writer.String(nick.c_str());
    writer.Key("type");
    writer.String("switchPage");
    writer.Key("w");
    // The size comes from the current axis; the two clip sizes handed to SendSwitchPage are not
    // used.
    writer.Double(static_cast<double>(GetAxisWidth()));
    writer.Key("h");
    writer.Double(static_cast<double>(GetAxisHeight()));
    writer.Key("imageMode");
    writer.Bool(image_mode != 0);
    // A null or empty address leaves the key out altogether.
    if (url && *url) {
        writer.Key("url");
        writer.String(Utf8(url).c_str());
    }
    writer.EndObject();
    writer.EndObject();
    return buffer.GetString();
}

// Fails before anything is sent when the channel is off or the records cannot be written. The last
// argument is not used.
long CTIMChannel::SendNonSwitchPage(const wid_t& sid, const IntermediateActionList& actions, const uint64_t&)
{
    if (!_enabled)
        return WB_E_IM_SEND_FAILED;
    std::string json;
    if (!VectorMessageJson(sid, actions, json))
        return WB_E_IM_SEND_FAILED;
    Util::Log::Info(kTag, L"SendNonSwitchPage: %s", Wide(json).c_str());
    return Send(sid, json);
}

long CTIMChannel::SendSwitchPage(const wid_t& sid, const uint64_t& ts, const uint64_t& tpl, const uint32_t& page_count,
                                 const wchar_t* url, const float&, const float&, const uint32_t& image_mode)
{
    if (!_enabled)
        return WB_E_IM_SEND_FAILED;
    const std::string json = SwitchPageMessageJson(sid, ts, tpl, page_count, url, image_mode);
    Util::Log::Info(L"CTIMChannel::SendSwitchPage", L"json=%s", Wide(json).c_str());
    return Send(sid, json);
}

// The message object is built in both modes because CheckLength works on it. In IM-channel mode it
// then serves only that check, and the JSON text itself is what goes out.
long CTIMChannel::Send(const wid_t& sid, const std::string& json)
{
    auto message = Util::TIMSession::CreateMessage();
    if (!message)
        return WB_E_IM_SEND_FAILED;
    message->SetAttribute(Util::TIMSession::ITIMMessage::kAttrOnlineOnly, 1);
    message->SetAttribute(Util::TIMSession::ITIMMessage::kAttrWhiteboard, 1);
    message->AddTextElem(json.c_str());
    if (!Util::TIMSession::CheckLength(message))
        return WB_E_IM_TOO_LONG;
    if (Util::Path::GetIsKoIMChannel()) {
        // The key is our own counter, so the entry can be filed before the send and is there
        // however early the result comes. The first message uses key 0, sent as the text "0".
        std::lock_guard<std::recursive_mutex> lock(_lock);
        const int32_t key = _sequence++;
        _sent[key] = sid;
        // A send the session refuses gets no result later: it fails now, so
        // the batch is not left waiting.
        if (Util::VelmoraIMSession::SendMessageW(std::to_string(key).c_str(), json.c_str()) != 0) {
            _sent.erase(key);
            return WB_E_IM_SEND_FAILED;
        }
        return 0;
    }
    // Here the key is the message's id, read only after the send. The lock spans both steps, so a
    // result handled on another thread waits in ReportResult until the entry exists. A refused
    // send leaves no entry, and its code goes straight to the caller.
    std::lock_guard<std::recursive_mutex> lock(_lock);
    const long r = Util::TIMSession::SendMessageW(message);
    if (r == 0)
        _sent[message->GetId()] = sid;
    return r;
}

void CTIMChannel::OnNewMessage(Util::TIMSession::MessagePtr message)
{
    if (!message || !message->IsValid() || !_enabled)
        return;
    const std::string sender = message->GetSender();
    // One message may hold several elements. Each text element is posted as a board message of its
    // own, in order, and other kinds are skipped.
    for (int i = 0; i < message->GetElemCount(); ++i) {
        if (message->GetElemType(i) != Util::TIMSession::ITIMMessage::kElemText)
            continue;
        const std::string body = message->GetElemText(i);
        // Sender and body are captured by value because the closure runs after this call has
        // returned, when the message may be gone.
        _hop.Post(GetPrivCookie(), [this, sender, body] { ParseBoardMessage(sender, body); });
    }
}

void CTIMChannel::OnReply(int id, Util::TIMSession::MessagePtr message, int code)
{
    if (!message || !_enabled)
        return;
    // Any nonzero code counts as a failure; the code itself is not passed on.
    _hop.Post(GetPrivCookie(), [this, id, code] { ReportResult(id, code != 0); });
}

void CTIMChannel::OnSend(const char* t1, const char*, const char*, const char*, int failed, const char*, const char*)
{
    // t1 is read as the decimal key that Send gave the message, so "7" selects entry 7.
    const int key = t1 ? std::atoi(t1) : 0;
    _hop.Post(GetPrivCookie(), [this, key, failed] { ReportResult(key, failed != 0); });
}

void CTIMChannel::OnMessage(const char*, const char*, const char*, const char*, const char* sender, int64_t,
                            const char* body)
{
    // Null pointers become empty strings first, since building a std::string from null is
    // undefined. The copies also outlive the caller's buffers.
    const std::string from = sender ? sender : "";
    const std::string text = body ? body : "";
    _hop.Post(GetPrivCookie(), [this, from, text] { ParseBoardMessage(from, text); });
}

// Reports a key at most once: the first result removes the entry, and a repeated or unknown key
// finds nothing and is ignored.
void CTIMChannel::ReportResult(int key, bool failed)
{
    wid_t sid;
    {
        // The lock covers only the lookup and removal. The sink is called without it, so a slow
        // handler does not hold up a send on another thread.
        std::lock_guard<std::recursive_mutex> lock(_lock);
        auto it = _sent.find(key);
        if (it == _sent.end())
            return;
        sid = it->second;
        _sent.erase(it);
    }
    Util::Log::Info(kTag, L"sid: %s, code: %d\n", SidText(sid).c_str(), failed ? 1 : 0);
    if (_sink)
        _sink->OnTimUploadRealActionResult(failed ? WB_E_IM_SEND_FAILED : 0, sid, 0);
}

// Unreadable text, or a "type" that is missing or not a string, is logged and dropped. A string
// naming some other kind raises no event, so new kinds do not disturb this channel.
void CTIMChannel::ParseBoardMessage(const std::string& sender, const std::string& body)
{
    JsonDocument doc;
    if (!ParseText(doc, body, kImTextMaxBytes)) {
        Util::Log::Error(L"TIM", L"Parse json error: %s", platform::CutForLog(Wide(body)).c_str());
        return;
    }
    const auto* type = Member(doc, "type");
    if (!type) {
        Util::Log::Error(L"TIM", L"Parse json error: member [type] not exists\n");
        return;
    }
    if (!type->IsString()) {
        Util::Log::Error(L"TIM", L"Parse json error: member [type] must be string\n");
        return;
    }
    Util::Log::Info(L"TIM", L"Parse json ok\n");
    const std::string kind = type->GetString();
    if (kind == "vector")
        ParseVectorMessage(UserOf(sender), doc);
    else if (kind == "switchPage")
        ParseSwitchPageMessage(UserOf(sender), doc);
}

void CTIMChannel::ParseVectorMessage(uint32_t from_uid, const IntermediateJsonValue& body)
{
    static const IntermediateJsonValue kAbsent;
    const IntermediateJsonValue* data = Member(body, "data");
    // A shared null value takes the place of a missing "data", so the reference has something to
    // bind to.
    const IntermediateJsonValue& d = data ? *data : kAbsent;
    wid_t sid;
    if (const auto* v = Member(d, "wbid")) {
        // An unreadable board id is only logged; parsing goes on with the id sid has.
        if (!ReadU64(*v, sid.board))
            Util::Log::Info(L"TIM", L"Unknow value type of [wbid]\n");
    }
    // A negative, fractional or larger than 32-bit page is ignored, and sid keeps its default
    // page.
    if (const auto* v = Member(d, "page"); v && v->IsUint())
        sid.page = v->GetUint();
    const auto* vectors = Member(d, "vectors");
    if (!vectors || !vectors->IsArray())
        return;
    IntermediateActionList actions;
    // A batch with no readable record says nothing to the board.
    if (!Json2Action(*vectors, actions) || actions.empty())
        return;
    // The nickname belongs to who sent the message, whatever the records claim.
    if (const auto* nick = Member(d, "senderNick");
        nick && nick->IsString() && nick->GetStringLength() > 0 && from_uid != 0)
        PeerNick::Set(nick->GetString(), from_uid);
    if (_sink)
        _sink->OnTimNotifyNonSwitchPage(from_uid, sid, actions);
}

// Reads the fields first, then asks the sender check, and only then stores the nickname and raises
// the event, so a refused switch leaves no trace but the log line. Absent fields stay at zero or
// empty.
void CTIMChannel::ParseSwitchPageMessage(uint32_t from_uid, const IntermediateJsonValue& body)
{
    static const IntermediateJsonValue kAbsent;
    const IntermediateJsonValue* data = Member(body, "data");
    const IntermediateJsonValue& d = data ? *data : kAbsent;
    wid_t sid;
    uint32_t page_count = 0;
    int64_t ts = 0;
    float w = 0;
    float h = 0;
    int32_t image_mode = 0;
    uint64_t tpl = 0;
    std::wstring url;
    if (const auto* v = Member(d, "WBID"))
        ReadU64(*v, sid.board);
    if (const auto* v = Member(d, "curPage"); v && v->IsUint())
        sid.page = v->GetUint();
    if (const auto* v = Member(d, "totalPage"); v && v->IsUint())
        page_count = v->GetUint();
    if (const auto* v = Member(d, "ts"); v && v->IsInt64()) {
        ts = v->GetInt64();
        // Brings microseconds to milliseconds. With the clock at 1700000000000, a ts of
        // 1700000000000000 is far past the margin and becomes 1700000000000, while a millisecond
        // ts one day ahead, 1700086400000, is within it and stays.
        if (ts > NowMs() + kMicrosecondMargin)
            ts /= 1000;
    }
    ReadPageLook(d, w, h, image_mode, url);
    if (const auto* v = Member(d, "resource"))
        ReadU64(*v, tpl);
    // Only the presenter moves the others' pages.
    if (!_switch_sender_check || !_switch_sender_check(from_uid)) {
        Util::Log::Warn(kTag, L"switchPage from %u refused: not the presenter", from_uid);
        return;
    }
    if (const auto* nick = Member(d, "senderNick"); nick && nick->IsString() && nick->GetStringLength() > 0) {
        // The nickname is stored only if RecordIsSenders accepts the data for this sender; the
        // page switch is raised either way.
        if (inkwell::RecordIsSenders(d, from_uid))
            PeerNick::Set(nick->GetString(), from_uid);
    }
    if (_sink)
        _sink->OnTimNotifySwitchPage(sid, static_cast<uint64_t>(ts), tpl, page_count, url.c_str(), w, h, image_mode,
                                     0);
}
