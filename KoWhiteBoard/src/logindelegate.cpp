#include "logindelegate.h"

#include "globals.h"
#include "guithread.h"

#include <Common/log.h>
#include <Inkwell/boarduser.h>
#include <Common/path.h>
#include <Common/xdata/xdatautil.h>
#include <Common/xdata/xdatavalue.h>
#include <Service/accountapi.h>
#include <Service/meetingcenterapi.h>
#include <Service/serviceevent.h>
#include <Service/usercache.h>
#include <Service/userconfig.h>
#include <Service/websocketapi.h>
#include <Store/profilestore.h>

#include <QMetaObject>
#include <QThread>

#include <cstring>
#include <ctime>

namespace kowb {
uint32_t UserIdHash(const CString& userId)
{
    // The board's channels read their senders with the same rule.
    return inkwell::BoardUserNumber(QString::fromWCharArray(userId.GetString()));
}
} // namespace kowb

CLoginDelegate::CLoginDelegate()
{
    std::memset(m_aliveMark, 0x23, sizeof m_aliveMark);
}

CLoginDelegate::~CLoginDelegate()
{
    DisconnectEvents();
    std::memset(m_aliveMark, 0, sizeof m_aliveMark);
}

void CLoginDelegate::DisconnectEvents()
{
    if (!m_connected)
        return;
    m_connected = false;
    m_request.evtRecvReply.RemoveHandlers(this);
    m_request.evtTimeout.RemoveHandlers(this);
    ServiceEvent::ServiceApiEvent().disconnect(this);
    ServiceEvent::LoginResult().disconnect(this);
    ServiceEvent::LogoutResult().disconnect(this);
}

void CLoginDelegate::StopLogin()
{
    Util::Log::Info(L"CLoginDelegate::StopLogin", L"state=%d", m_loginState);
    m_loginState = kLoginStopped;
    DisconnectEvents();
    ClearLogin();
}

void CLoginDelegate::ConnectEvents()
{
    if (m_connected)
        return; // one subscription, however often a start repeats
    m_connected = true;
    m_request.evtRecvReply.AddHandler(this, &CLoginDelegate::OnJoinReply);
    m_request.evtTimeout.AddHandler(this, &CLoginDelegate::OnJoinTimeout);
    ServiceEvent::ServiceApiEvent().connect(this, &CLoginDelegate::OnServiceApiEvent);
    ServiceEvent::LoginResult().connect(this, &CLoginDelegate::OnWebsocketLoginResult);
    ServiceEvent::LogoutResult().connect(this, &CLoginDelegate::OnLogoutResult);
}

void CLoginDelegate::RunHere(std::function<void()> fn)
{
    kowb::RunOnThreadOf(this, std::move(fn));
}

void CLoginDelegate::ClearLogin()
{
    m_loginRoomCode.Empty();
    m_loginServiceId.Empty();
    m_loginPadding.Empty();
}

void CLoginDelegate::EndLogin(int code)
{
    OnLoginFinished(code, nullptr, nullptr);
    ClearLogin();
}

void CLoginDelegate::StartLogin(const wchar_t* roomCode, const wchar_t* serviceId, const wchar_t* serviceKey)
{
    Util::Log::Info(L"CLoginDelegate::StartLogin", L"enter");
    m_loginState = kLoginRunning;
    m_loginRoomCode = roomCode ? roomCode : L"";
    m_loginServiceId = serviceId ? serviceId : L"";
    m_loginPadding = serviceKey ? serviceKey : L"";
    m_savedRoomCode = m_loginRoomCode;
    m_savedServiceId = m_loginServiceId;
    m_savedPadding = m_loginPadding;
    const KoBoardStartParm& start = Globals::GetStartParam();
    m_isAnnotate = start.isAnnotate;
    m_isPrivate = kowb::PrivateDeployment(start);
    const CString guid = Aux::UserConfig::GetLocalGUID(m_isAnnotate != 0);
    const unsigned key = kowb::GuestLogin(guid.GetString(), m_loginServiceId.GetString(), m_loginPadding.GetString(),
                                          m_isAnnotate, m_isPrivate, kowb::StartsInSteps(start));
    // kNoResult: no signature could be made, so nothing was sent either.
    if (key != 0 && key != AccountApi::kNoResult) {
        OnLoginStarted();
    } else {
        EndLogin(kowb::LOGIN_ERR_NOT_STARTED);
    }
    Util::Log::Info(L"CLoginDelegate::StartLogin", L"end");
}

void CLoginDelegate::SetRoomCode(const wchar_t* roomCode)
{
    m_loginRoomCode = roomCode ? roomCode : L"";
    Util::Path::SetRoomCode(m_loginRoomCode);
    MeetingCenterApi::SetRoomCode(m_loginRoomCode);
}

void CLoginDelegate::OnServiceApiEvent(int code, unsigned type, unsigned /*requestId*/, IXData* data)
{
    if (type != AccountApi::kGuestLogin)
        return;
    Util::XData::Value reply(data); // keeps the tree alive across the hop
    RunHere([this, code, reply]() { HandleGuestLogin(code, reply); });
}

void CLoginDelegate::HandleGuestLogin(int code, IXData* data)
{
    if (Stopped())
        return; // answered after a stop: no websocket, no room
    if (code != 0) {
        EndLogin(code);
        return;
    }
    AccountApi::GuestLoginResponse login(data);
    const AccountApi::GuestLoginResponse::DataEntry entry = login.GetData();
    const CString userId = entry.GetUserId();
    Util::XData::Value item;
    if (!Aux::Profile::Global::GetLoginItem(userId, item, 1) || item.IsNull()) {
        EndLogin(kowb::LOGIN_ERR_NOT_STARTED);
        return;
    }
    Aux::UserCache::SetUserID(userId, 1);
    Aux::UserCache::SetToken(entry.GetToken());
    Aux::UserCache::SetUserName(login.GetName());
    Aux::UserCache::SetUserHeadURL(login.GetAvatar());
    Aux::UserCache::SetCurCorpID(static_cast<uint32_t>(login.GetCorpId()));
    const uint32_t numericId = kowb::UserIdHash(userId);
    Aux::Init::Reg2FS_PostLogin(userId, numericId);
    // The session's user for the other modules: its folder and the 32-bit id
    // the board reads (the room code below is kept only for a known user).
    Util::Path::SetCurrentUID(userId);
    Util::Path::SetCurrentUIDInt(numericId);
    Util::Path::SetRoomCode(m_loginRoomCode);
    MeetingCenterApi::SetRoomCode(m_loginRoomCode);
    item.SetCString(L"name", login.GetName());
    item.SetCString(L"token", login.GetToken());
    item.SetUINT32(L"corp_id", static_cast<uint32_t>(login.GetCorpId()));
    item.SetCString(L"corp_name", login.GetCorpName());
    item.SetCString(L"head_url", login.GetAvatar());
    item.SetCString(L"phone", CString());
    item.SetCString(L"region", CString());
    item.SetUINT32(L"login_time", static_cast<uint32_t>(std::time(nullptr)));
    item.SetUINT32(L"login_type", 0);
    WebsocketApi::Login(0);
}

void CLoginDelegate::OnWebsocketLoginResult(const int& code)
{
    const int value = code;
    RunHere([this, value]() {
        Util::Log::Info(L"CLoginDelegate::OnWebsocketLoginResult", L"code=%d", value);
        Util::Log::Flush();
        if (Stopped())
            return;
        if (m_build.plainLoginResults) {
            OnPlainLoginResult(value);
            return;
        }
        switch (value) {
        case 1004: {
            bool allowed = false;
            CanForceLogin(allowed);
            if (allowed) {
                WebsocketApi::Login(1);
            } else {
                Aux::UserCache::ClearUser();
                EndLogin(kowb::LOGIN_ERR_REFUSED);
            }
            break;
        }
        case 1003: {
            // Copies: StartLogin overwrites the saved texts it reads.
            const CString room = m_savedRoomCode, service = m_savedServiceId, key = m_savedPadding;
            StartLogin(room.GetString(), service.GetString(), key.GetString());
            break;
        }
        case 1002:
            break;
        case WebsocketApi::kReloginOk:
            if (Util::Path::GetIsKoIMChannel())
                break;
            [[fallthrough]];
        case WebsocketApi::kLoginOk:
            if (!SendJoinRoom(m_loginRoomCode.GetString())) {
                EndLogin(kowb::LOGIN_ERR_NOT_STARTED);
            }
            break;
        default:
            EndLogin(value);
            break;
        }
    });
}

void CLoginDelegate::OnPlainLoginResult(int code)
{
    // 1004 logs in again by force, 0 and 30000001 join, every other code
    // (1002 and 1003 too) ends the attempt as it came.
    switch (code) {
    case 1004:
        if (WebsocketApi::Login(1) == 0)
            EndLogin(kowb::LOGIN_ERR_NOT_STARTED);
        break;
    case WebsocketApi::kLoginOk:
    case WebsocketApi::kReloginOk:
        if (!SendJoinRoom(m_loginRoomCode.GetString()))
            EndLogin(kowb::LOGIN_ERR_NOT_STARTED);
        break;
    default:
        EndLogin(code);
        break;
    }
}

int CLoginDelegate::SendJoinRoom(const wchar_t* roomCode)
{
    if (roomCode == nullptr || roomCode[0] == L'\0')
        return 0;
    Util::XData::Value request = Util::XData::ValueBase::CreateObject(0);
    if (request.IsNull())
        return 0;
    request.SetCString(L"CMDNO", L"room.join");
    request.SetCString(L"RoomCode", roomCode);
    return m_request.Send(request, nullptr);
}

void CLoginDelegate::OnJoinReply(IXData* reply, IXData* request)
{
    if (Stopped())
        return;
    const int64_t result = Util::XData::Value(reply).GetINT64(L"Result", -1, 1, nullptr);
    if (result == 0)
        m_loginState = kLoginJoined;
    OnLoginFinished(static_cast<int>(result), request, reply);
    if (result != 0)
        ClearLogin();
}

void CLoginDelegate::OnJoinTimeout(IXData* request)
{
    if (Stopped())
        return;
    OnLoginFinished(kowb::LOGIN_ERR_JOIN_TIMEOUT, request, nullptr);
    ClearLogin();
}

void CLoginDelegate::OnLogoutResult()
{
    RunHere([this]() {
        if (!Stopped())
            WebsocketApi::Login(0);
    });
}

void CLoginDelegate::OnHttpsReqResult(const unsigned int&, const wchar_t*, const wchar_t*, const int&) {}
