// Updates of the local participant's own information (03xxxx senders).
#include <QMutexLocker>
#include <QDateTime>
#include <QDebug>

#include <json/json.h>

#include "komeetingdll/globalsubtitledata.h"
#include "komeetingdll/komsgids.h"
#include "komeetingdll/kosignalhelper.h"

int CKoSignalHelper::UpdateModifyNickName(std::string nickname)
{
    // The adapter wraps the name in its "meeting_nick_name" object.
    return SendInfoUpdate("030100", nickname);
}

bool CKoSignalHelper::ModifyNicknameInMeet(int, char* nickname)
{
    if (!m_pSignal)
        return false;
    UpdateModifyNickName(nickname ? nickname : "");
    return true;
}

int CKoSignalHelper::CloseLocalSubtitle() { return SendInfoUpdate("030400", ""); }

int CKoSignalHelper::OpenLocalSubtitle(int sourceLanguage, int targetLanguage)
{
    return SendInfoUpdate("030401", std::to_string(sourceLanguage) + "to" + std::to_string(targetLanguage));
}

int CKoSignalHelper::CloseShareBroad() { return SendInfoUpdate("030700", ""); }
int CKoSignalHelper::RequestpermissionShareBroad() { return SendInfoUpdate("030701", "9"); }
int CKoSignalHelper::RequestForbidAllComments() { return SendInfoUpdate("030702", ""); }

int CKoSignalHelper::RequestSetPartComments(const std::vector<BoardUserInfo>& users)
{
    return SendInfoUpdate("030703", "", users);
}

int CKoSignalHelper::RequestAllowAllComments() { return SendInfoUpdate("030704", ""); }
int CKoSignalHelper::RequestpermissionComments() { return SendInfoUpdate("030721", ""); }
int CKoSignalHelper::ReuqestpermissionComments() { return RequestpermissionComments(); }

int CKoSignalHelper::ModifyCommentPrivilege(int currentEditControl, int editorName, int enBoardEdit)
{
    Json::Value root(Json::objectValue);
    root["current_edit_control"] = currentEditControl;
    root["editor_name"] = editorName;
    root["en_board_edit"] = enBoardEdit;
    Json::FastWriter writer;
    return SendInfoUpdate("030730", writer.write(root));
}

int CKoSignalHelper::LayDownHand() { return SendInfoUpdate("030900", ""); }
int CKoSignalHelper::PutUpHand() { return SendInfoUpdate("030901", ""); }

int CKoSignalHelper::UpdateMicStatus(bool bMicOpen)
{
    qDebug() << "[SIG]UpdateMicStatus, bMicOpen:" << bMicOpen;
    return SendInfoUpdate(bMicOpen ? "031101" : "031100", "");
}

int CKoSignalHelper::UpdateCameraStatus(bool bOpenCam)
{
    qDebug() << "[SIG]UpdateCameraStatus, bOpenCam:" << bOpenCam;
    return SendInfoUpdate(bOpenCam ? "031201" : "031200", "");
}

int CKoSignalHelper::UpdateHasMic(bool bHasMic)
{
    qDebug() << "[SIG]UpdateHasMic, bHasMic:" << bHasMic;
    return SendInfoUpdate(bHasMic ? "031301" : "031300", "");
}

int CKoSignalHelper::UpdateHasCamera(bool bHasCam)
{
    qDebug() << "[SIG]UpdateHasCamera, bHasCam:" << bHasCam;
    return SendInfoUpdate(bHasCam ? "031401" : "031400", "");
}

int CKoSignalHelper::UpdateSpeaking() { return SendInfoUpdate("031500", ""); }

int CKoSignalHelper::UpdateRecordStatus(bool bRecord)
{
    qDebug() << "[SIG]UpdateRecordStatus, bRecord:" << bRecord;
    return SendInfoUpdate(bRecord ? "031601" : "031600", "");
}

int CKoSignalHelper::UpdateDualScreenStatus(bool open)
{
    qDebug() << "[SIG]UpdateDualScreenStatus, bOpenDualScreen:" << open;
    return SendInfoUpdate(open ? "031701" : "031700", "");
}

int CKoSignalHelper::UpdateStopPolling() { return SendInfoUpdate("031800", ""); }
int CKoSignalHelper::UpdateMakingScreenShot() { return SendInfoUpdate("032700", ""); }

void CKoSignalHelper::SetCommentRoomCode(const std::string& code)
{
    Guarded([&] { m_strCommentRoomCode = code; });
    qDebug() << "comment_room_code=" << code.c_str();
}

void CKoSignalHelper::OnPutUpHandsSelf()
{
    qDebug() << "[SIG]OnPutUpHandsSelf";
    PostMsg(WM_PUT_UP_HANDS_SELF, 0, 0);
}

void CKoSignalHelper::OnPutDownHandsSelf()
{
    qDebug() << "[SIG]OnPutDownHandsSelf";
    PostMsg(WM_PUT_DOWN_HANDS_SELF, 0, 0);
}

int CKoSignalHelper::UpdateSetTranslateStatus()
{
    const bool right = IsMeetingTranslationRight();
    qDebug() << "[SIG]CKoSignalHelper::UpdateSetTranslateStatus, bSubtitleRight:" << right;
    if (!right)
        return 0;
    Json::Value root(Json::objectValue);
    root["subtitle"] = CGlobalSubtitleData::bOpenV2Subtitle ? 1 : 0;
    const int source = CGlobalSubtitleData::iSrcLanguageType;
    const bool both = CGlobalSubtitleData::bOpenDulLanguage;
    if (source == 0 || both)
        root["subtitle_languages"].append("zh");
    if (source == 1 || both)
        root["subtitle_languages"].append("en");
    root["translation"] = 0;
    root["translation_languages"].append("");
    Json::FastWriter writer;
    return SendInfoUpdate("033300", writer.write(root));
}

int CKoSignalHelper::UpdateGetAISummary()
{
    qDebug() << "[SIG]CKoSignalHelper::UpdateGetAISummary";
    // A new round starts even when the request cannot be sent. The summary
    // state is shared with the assistant's thread: written under its lock.
    qint64 roundId = 0;
    {
        QMutexLocker lock(CGlobalSubtitleData::pMutexSubtitle);
        roundId = CGlobalSubtitleData::nAISummaryRoundId = QDateTime::currentMSecsSinceEpoch();
        CGlobalSubtitleData::mapAISummaryInfo.clear();
        CGlobalSubtitleData::qstrAISummary.clear();
        CGlobalSubtitleData::bAISummaryFlowEnd = false;
    }
    Json::Value root(Json::objectValue);
    root["roundId"] = Json::Int64(roundId);
    root["type"] = 1;
    Json::FastWriter writer;
    return SendInfoUpdate("033400", writer.write(root));
}
