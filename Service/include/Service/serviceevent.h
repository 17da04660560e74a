#pragma once

// Process-wide signals of the service library: every result nobody waits for
// at that moment (login results, channel states, finished downloads and
// copies, upload progress) and the IM traffic between the window library and
// the render engine. Signals are raised on the raiser's thread (HTTPS reply
// threads, task-pool tasks, the websocket callback thread); subscribers hop to
// their own threads.

#include <Common/event.h>
#include <Common/xdata/ixdata.h>
#include <Service/serviceexport.h>
#include <Service/unikey.h>
#include <platform/cstring.h>

#include <cstdint>

// Channel states as the network monitor produces them.
enum WsNetState : int { WsNetUninit = 0, WsNetOffline = 2, WsNetWeak = 3, WsNetSmooth = 4 };
enum TimNetState : int { TimNetUninit = 0, TimNetOffline = 2, TimNetWeak = 3, TimNetSmooth = 4 };
enum TrtcNetState : int { TrtcNetUninit = 0, TrtcNetOffline = 2, TrtcNetWeak = 3, TrtcNetSmooth = 4 };
enum NetOverallAppraise : int {
    NetAppraiseUninit = 0,
    NetAppraiseOffline = 1,
    NetAppraiseWeak = 2,
    NetAppraiseSmooth = 3,
};

class SERVICE_API ServiceEvent final {
public:
    ServiceEvent() = delete;

    using ApiSignal = event::Signal4<int, unsigned, unsigned, IXData*>;
    using PictureSignal = event::common_signal3<int, UniKey, const wchar_t*>;
    using TextSignal = event::common_signal1<const wchar_t*>;
    using UnsignedSignal = event::common_signal1<unsigned>;
    using WsStateSignal = event::common_signal1<const WsNetState&>;
    using TimStateSignal = event::common_signal1<const TimNetState&>;
    using TrtcStateSignal = event::common_signal1<const TrtcNetState&>;
    using AppraiseSignal = event::common_signal1<const NetOverallAppraise&>;
    using EffectErrorSignal = event::common_signal2<const int&, const int&>;
    using EffectDurationSignal = event::common_signal2<const int&, const int64_t&>;
    using EffectProgressSignal = event::common_signal3<const int&, const int64_t&, const unsigned&>;
    using CodeSignal = event::common_signal1<const int&>;
    using XDataSignal = event::common_signal1<IXData*>;
    using VoidSignal = event::common_signal0;
    using CopySignal = event::common_signal5<const CString&, const CString&, const CString&, int, int>;
    using RecordStartSignal = event::common_signal3<const CString&, int64_t, const CString&>;
    using RecordProgressSignal = event::common_signal4<const CString&, int64_t, const CString&, float>;
    using RecordResultSignal = event::common_signal5<const CString&, int64_t, const CString&, int, const CString&>;
    using MemberIdSignal = event::common_signal1<const uint64_t&>;
    using SendSignal =
        event::common_signal7<const char*, const char*, const char*, const char*, int, const char*, const char*>;
    using MessageSignal =
        event::common_signal7<const char*, const char*, const char*, const char*, const char*, int64_t, const char*>;

    static ApiSignal& ServiceApiEvent();
    static PictureSignal& UpdatePicture();
    static TextSignal& UpdateNetPromptText();
    static UnsignedSignal& JoinMeetingSure();
    static WsStateSignal& WsConnectChange();
    static TimStateSignal& TimConnectChange();
    static TrtcStateSignal& TrtcConnectChange();
    static AppraiseSignal& NetOverallAppraiseChange();
    static AppraiseSignal& NetWsTimAppraiseChange();
    // No part of the system raises the three audio-effect signals nor the two
    // "Ex" member signals; they exist for their listeners.
    static EffectErrorSignal& ConferenceAudioEffectError();
    static EffectDurationSignal& ConferenceAudioEffectDuration();
    static EffectProgressSignal& ConferenceAudioEffectProgress();
    static CodeSignal& LoginResult();
    static XDataSignal& AddMaterItem();
    static VoidSignal& LogoutResult();
    static UnsignedSignal& UpdateMaterCount();
    static VoidSignal& TIMInfoGet();
    static CopySignal& AsyncCopyFile();
    static RecordStartSignal& RecordUploadStart();
    static RecordProgressSignal& RecordUploadProgress();
    static RecordResultSignal& RecordUploadResult();
    static VoidSignal& ConferenceMemberListChangeEx();
    static MemberIdSignal& ConferenceMemberAttrChangeEx();
    // The IM group session's relay: only the newer library defines and
    // exports these (the older one relays no IM group session).
    static SendSignal& OnSend();
    static MessageSignal& OnMessage();
};
