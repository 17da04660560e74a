#pragma once
// The fast half of board synchronisation: real-time action batches
// ("vector") and the presenter's page switches ("switchPage") as short JSON
// texts over the meeting's IM tunnel. With the IM-channel flag off the
// channel is the tunnel's whiteboard message sink; with it on, messages go
// out through the room's group session and come back through the service
// library's OnMessage / OnSend signals.
//
// Received messages and send results arrive on the tunnel's threads (or the
// signal raiser's) and hop to the task that built the channel before they
// reach the event sink.

#include "channels/taskhop.h"

#include <Common/lifevalid.h>
#include <Common/xdata/recordjson.h>
#include <Common/xdata/records.h>
#include <Inkwell/meetinghub.h>
#include <TIMTunnel/TIMTunnel.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

class CTIMSketchapdEvt {
public:
    virtual ~CTIMSketchapdEvt() = default;
    virtual void OnTimNotifyNonSwitchPage(const uint32_t& from_uid, const wid_t& sid,
                                          const IntermediateActionList& actions) = 0;
    virtual void OnTimNotifySwitchPage(const wid_t& sid, const uint64_t& ts, const uint64_t& tpl,
                                       const uint32_t& page_count, const wchar_t* url, const float& width,
                                       const float& height, const int32_t& image_mode, const uint64_t& reserved) = 0;
    virtual void OnTimUploadRealActionResult(const long& hr, const wid_t& sid, const uint64_t& reserved) = 0;
};

class CTIMChannel : public Util::TIMSession::IMessageSink, public CLifeValidBase {
public:
    // Whether a received page switch from this sender may be followed.
    using SwitchSenderCheck = std::function<bool(uint32_t sender)>;

    explicit CTIMChannel(CTIMSketchapdEvt* sink);
    ~CTIMChannel() override;
    CTIMChannel(const CTIMChannel&) = delete;
    CTIMChannel& operator=(const CTIMChannel&) = delete;

    void Enable(const int& enable);
    int IsEnabled() const { return _enabled; }
    // Without a check no received page switch is followed.
    void SetSwitchSenderCheck(const SwitchSenderCheck& check) { _switch_sender_check = check; }

    // 0 when handed over (the result follows), WB_E_IM_TOO_LONG when the
    // text is over the tunnel's limit, WB_E_IM_SEND_FAILED or the tunnel's
    // negative code otherwise.
    long SendNonSwitchPage(const wid_t& sid, const IntermediateActionList& actions, const uint64_t& reserved);
    long SendSwitchPage(const wid_t& sid, const uint64_t& ts, const uint64_t& tpl, const uint32_t& page_count,
                        const wchar_t* url, const float& clip_width, const float& clip_height,
                        const uint32_t& image_mode);

    // The message texts (UTF-8); false when the actions cannot be written.
    static bool VectorMessageJson(const wid_t& sid, const IntermediateActionList& actions, std::string& out);
    static std::string SwitchPageMessageJson(const wid_t& sid, const uint64_t& ts, const uint64_t& tpl,
                                             const uint32_t& page_count, const wchar_t* url,
                                             const uint32_t& image_mode);

    // IMessageSink (IM-channel mode off).
    void OnNewMessage(Util::TIMSession::MessagePtr message) override;
    void OnReply(int id, Util::TIMSession::MessagePtr message, int code) override;
    // ServiceEvent::OnSend / OnMessage (IM-channel mode on).
    void OnSend(const char* t1, const char* t2, const char* t3, const char* t4, int failed, const char* t6,
                const char* t7);
    void OnMessage(const char* t1, const char* t2, const char* t3, const char* t4, const char* sender, int64_t time,
                   const char* body);

    // Parses one received board message from `sender` (decimal user id) and
    // raises its event; on the channel's own task.
    void ParseBoardMessage(const std::string& sender, const std::string& body);

private:
    long Send(const wid_t& sid, const std::string& json);
    void ParseVectorMessage(uint32_t from_uid, const IntermediateJsonValue& body);
    void ParseSwitchPageMessage(uint32_t from_uid, const IntermediateJsonValue& body);
    void ReportResult(int key, bool failed);

    CTIMSketchapdEvt* _sink;
    // Read on the tunnel's threads too.
    std::atomic<int32_t> _enabled{1};
    std::map<int32_t, wid_t> _sent;
    std::recursive_mutex _lock;
    int32_t _sequence = 0;
    SwitchSenderCheck _switch_sender_check;
    CTaskHop _hop;
};
