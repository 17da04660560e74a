#include <QDateTime>
#include <QDebug>

#include <cstring>

#include "assistant_internal.h"
#include "komeetingdll/ckoassistanthelper.h"
#include "komeetingdll/cglobal.h"
#include "komeetingdll/globalsubtitledata.h"
#include "komeetingdll/koaccounthelper.h"
#include "komeetingdll/kosignalhelper.h"

std::string CKoAssistantHelper::BuildAudioUrl(int64_t timestamp)
{
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    CGlobal& g = CGlobal::Instance();
    std::string nick, room;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        if (m_qstrNickName.isEmpty())
            m_qstrNickName = account.GetNickName();
        nick = m_qstrNickName.toStdString();
        room = m_qstrRoomId.toStdString();
    }
    const std::string language = CGlobalSubtitleData::iSrcLanguageType == 1 ? "en" : "zh";
    const std::string rightId = std::to_string(int32_t(CKoSignalHelper::GetInstance().GetCreaterInfo().customer_id));
    const std::string serviceId = g.LoadCfgAudioServiceID().toStdString();
    const std::string uuid = account.GetUUID();
    const std::string ts = std::to_string(timestamp);
    const std::string rest = "&rate=16&rightId=" + rightId + "&roomId=" + room + "&serviceId=" + serviceId +
                             "&timestamp=" + ts + "&uuId=" + uuid;
    const std::string signedText = "format=1&language=" + language + "&nickname=" + nick + rest;
    // The key only enters the digest; it is never logged.
    const std::string sign = CKoAccountHelper::MD5(signedText + g.LoadCfgAudioServiceKey().toStdString());
    return "wss://" + AssistantServiceHost("assistant/audio_host") + "/nmconn/nmai/ws?format=1&language=" + language +
           "&nickname=" + AssistantPercentEncode(nick) + rest + "&sign=" + sign;
}

int CKoAssistantHelper::ConnectAudio(const QString& roomId)
{
    m_bAudioConnectClosed = false;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        if (!roomId.isEmpty())
            m_qstrRoomId = roomId;
        if (m_qstrRoomId.isEmpty())
            return 0;
    }
    qDebug() << "ConnectAudio";
    if (!m_pAssist)
        return 0;
    AssistAudioConnectParam param;
    std::memset(&param, 0, sizeof(param));
    const std::string url = BuildAudioUrl(QDateTime::currentSecsSinceEpoch());
    std::memcpy(param.url, url.data(), std::min(url.size(), sizeof(param.url) - 1));
    // As for the IM socket: the user's own access token says who streams.
    const std::string token = CKoAccountHelper::GetInstance().GetAppToken();
    std::memcpy(param.extra, token.data(), std::min(token.size(), sizeof(param.extra) - 1));
    param.callback = this;
    return m_pAssist->ConnectAudio(&param);
}

int CKoAssistantHelper::TestConnectAudio()
{
    if (m_bAudioConnected)
        return 0;
    return ConnectAudio(QString());
}

void CKoAssistantHelper::CheckAudioConnect()
{
    if (!m_bAudioConnectClosed || m_bAudioDataCapturedAgain) {
        TestConnectAudio();
        m_bAudioDataCapturedAgain = false;
    }
}

void CKoAssistantHelper::DisconnectAudio()
{
    if (m_bAudioConnected && m_pAssist) {
        qDebug() << "DisconnectAudio";
        m_pAssist->DisconnectAudio();
    }
    m_bAudioConnectClosed = true;
}

int CKoAssistantHelper::SendAudioData(std::vector<unsigned char> data)
{
    if (!m_pAssist)
        return -1;
    return m_pAssist->SendAudioData(std::move(data));
}

void CKoAssistantHelper::SetRoomId(const QString& roomId)
{
    std::lock_guard<std::mutex> lock(m_mu);
    m_qstrRoomId = roomId;
}

void CKoAssistantHelper::SetNickName(const QString& nickName)
{
    std::lock_guard<std::mutex> lock(m_mu);
    m_qstrNickName = nickName;
}

bool CKoAssistantHelper::IsAudioRoomExist()
{
    std::lock_guard<std::mutex> lock(m_mu);
    return !m_qstrRoomId.isEmpty();
}

void CKoAssistantHelper::OnAudioConnected()
{
    qDebug() << "OnAudioConnected";
    m_bAudioConnected = true;
    m_iAudioTimeInterval = 1;
}

void CKoAssistantHelper::OnAudioDisconnected(bool byUser)
{
    qDebug() << "OnAudioDisconnected";
    m_bAudioConnected = false;
    if (byUser)
        return;
    m_iAudioTimeInterval = Doubled(m_iAudioTimeInterval, 8);
    Retry(m_iAudioTimeInterval, &AssistantRetryAudio, {});
}

void CKoAssistantHelper::OnSendAudioError(int64_t code, const char*)
{
    qDebug() << "OnSendAudioError" << code;
    if (code == 40008)
        TestConnectAudio();
    else if (code == 40009 || code == 40010)
        DisconnectAudio();
}
