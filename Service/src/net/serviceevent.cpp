/*
 * Holds the signals through which the service reports events, so that senders and listeners share
 * an object without knowing each other. Each accessor returns a reference to its own
 * function-local static, whose construction C++ guards against concurrent first calls. That guard
 * covers construction alone; no locking is added here for connecting or emitting.
 */
#include <Service/serviceevent.h>

// Each signal is created on first use and lives until process exit.
ServiceEvent::ApiSignal& ServiceEvent::ServiceApiEvent()
{
    static ApiSignal signal;
    return signal;
}

ServiceEvent::PictureSignal& ServiceEvent::UpdatePicture()
{
    static PictureSignal signal;
    return signal;
}

ServiceEvent::TextSignal& ServiceEvent::UpdateNetPromptText()
{
    static TextSignal signal;
    return signal;
}

ServiceEvent::UnsignedSignal& ServiceEvent::JoinMeetingSure()
{
    static UnsignedSignal signal;
    return signal;
}

ServiceEvent::WsStateSignal& ServiceEvent::WsConnectChange()
{
    static WsStateSignal signal;
    return signal;
}

ServiceEvent::TimStateSignal& ServiceEvent::TimConnectChange()
{
    static TimStateSignal signal;
    return signal;
}

ServiceEvent::TrtcStateSignal& ServiceEvent::TrtcConnectChange()
{
    static TrtcStateSignal signal;
    return signal;
}

ServiceEvent::AppraiseSignal& ServiceEvent::NetOverallAppraiseChange()
{
    static AppraiseSignal signal;
    return signal;
}

// Shares its type with NetOverallAppraiseChange but is a separate object, so a handler connected
// to one does not hear the other.
ServiceEvent::AppraiseSignal& ServiceEvent::NetWsTimAppraiseChange()
{
    static AppraiseSignal signal;
    return signal;
}

ServiceEvent::EffectErrorSignal& ServiceEvent::ConferenceAudioEffectError()
{
    static EffectErrorSignal signal;
    return signal;
}

ServiceEvent::EffectDurationSignal& ServiceEvent::ConferenceAudioEffectDuration()
{
    static EffectDurationSignal signal;
    return signal;
}

ServiceEvent::EffectProgressSignal& ServiceEvent::ConferenceAudioEffectProgress()
{
    static EffectProgressSignal signal;
    return signal;
}

// Carries login and relogin outcomes alike: the websocket session emits its WebsocketApi codes
// here and passes the relogin codes 1002 to 1004 through unchanged.
ServiceEvent::CodeSignal& ServiceEvent::LoginResult()
{
    static CodeSignal signal;
    return signal;
}

ServiceEvent::XDataSignal& ServiceEvent::AddMaterItem()
{
    static XDataSignal signal;
    return signal;
}

// The websocket session emits this on a logout reply and on a logout timeout, so a listener cannot
// tell the two apart.
ServiceEvent::VoidSignal& ServiceEvent::LogoutResult()
{
    static VoidSignal signal;
    return signal;
}

ServiceEvent::UnsignedSignal& ServiceEvent::UpdateMaterCount()
{
    static UnsignedSignal signal;
    return signal;
}

// Emitted once the IM login fields are stored and their lock is released, so a handler can read
// them through Aux::TIMInfo at once.
ServiceEvent::VoidSignal& ServiceEvent::TIMInfoGet()
{
    static VoidSignal signal;
    return signal;
}

ServiceEvent::CopySignal& ServiceEvent::AsyncCopyFile()
{
    static CopySignal signal;
    return signal;
}

ServiceEvent::RecordStartSignal& ServiceEvent::RecordUploadStart()
{
    static RecordStartSignal signal;
    return signal;
}

ServiceEvent::RecordProgressSignal& ServiceEvent::RecordUploadProgress()
{
    static RecordProgressSignal signal;
    return signal;
}

ServiceEvent::RecordResultSignal& ServiceEvent::RecordUploadResult()
{
    static RecordResultSignal signal;
    return signal;
}

ServiceEvent::VoidSignal& ServiceEvent::ConferenceMemberListChangeEx()
{
    static VoidSignal signal;
    return signal;
}

ServiceEvent::MemberIdSignal& ServiceEvent::ConferenceMemberAttrChangeEx()
{
    static MemberIdSignal signal;
    return signal;
}

