// Errors and warnings of the RTC engine: the concern's table
// (roomrtcerrors.cpp) decides, the room carries out its steps.
#include "meetingroomdialog.h"
#include "roomtoolbar.h"
#include "roomwords.h"
#include "meetingroomdialog_links.h"

#include "chatwidget.h"
#include "dlgsharetoolbar.h"
#include "dlgtormsgbox.h"
#include "meetingroomdialog_form.h"
#include "qglobaldata.h"
#include "toast.h"

#include <komeetingdll/kortchelper.h>

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>

namespace {

const char kWarningIcon[] = ":/Image/video/tishi_2x.png";

} // namespace

int MeetingRoomDialog::OnWebRtcError(int code, const QString& text) { return m_media->RtcErrors().OnError(code, text); }

int MeetingRoomDialog::OnWebrtcWarning(int code, const QString& text)
{
    return m_media->RtcErrors().OnWarning(code, text);
}

void MeetingRoomDialog::RtcErrorsLink::Tip(const QString& text) { m_room.m_announce->Tip(text); }

void MeetingRoomDialog::RtcErrorsLink::EngineTip(const QString& text)
{
    Toast::showTip(text, nullptr, QString::fromLatin1(kWarningIcon), 3000);
}

bool MeetingRoomDialog::RtcErrorsLink::HasCamera() const { return CKoRTCHelper::GetInstance().HasCamera(); }

bool MeetingRoomDialog::RtcErrorsLink::HasMicrophone() const { return CKoRTCHelper::GetInstance().HasMic(); }

void MeetingRoomDialog::RtcErrorsLink::StopLocalPreview(bool report)
{
    CKoRTCHelper::GetInstance().StopLocalPreviewEx(report);
}

void MeetingRoomDialog::RtcErrorsLink::EngineClosedCamera() { m_room.m_media->Toggles().EngineClosedCamera(); }

void MeetingRoomDialog::RtcErrorsLink::EngineClosedMicrophone() { m_room.m_media->Toggles().EngineClosedMicrophone(); }

void MeetingRoomDialog::RtcErrorsLink::AskAboutMicrophoneFault()
{
    QPointer<MeetingRoomDialog> room(&m_room);
    DlgTORMsgBox::ShowSingleMsgBoxOn(Tr("麦克风异常"), Tr("检测到您的麦克风异常，请切换其他麦克风设备保障音频正常"),
                                     [room](int result, void*) {
                                         qInfo() << "[APP]microphone fault box result:" << result;
                                         if (result == 1 && room)
                                             room->onMoreAudioSetting();
                                     },
                                     &m_room, true, Tr("设置"), Tr("取消"));
}

void MeetingRoomDialog::RtcErrorsLink::RefuseMicrophoneLater() { m_room.m_media->RefuseMicrophoneLater(); }

void MeetingRoomDialog::RtcErrorsLink::RefuseCameraLater() { m_room.m_media->RefuseCameraLater(); }

void MeetingRoomDialog::RtcErrorsLink::AudioFailed() { emit QGlobalData::Instance()->sigRtcErrAudio(); }

void MeetingRoomDialog::RtcErrorsLink::CloseMicrophoneAsShareBar()
{
    emit DlgShareToolBar::GetInstance()->sigShareToolClickMic(true);
}

void MeetingRoomDialog::RtcErrorsLink::CloseCameraAsShareBar()
{
    emit DlgShareToolBar::GetInstance()->sigShareToolClickCamera(true);
}

void MeetingRoomDialog::RtcErrorsLink::BrokenBox(int kind, const QString& text)
{
    DlgTORMsgBox::ShowTypedMsgBox(kind, QString(), text, nullptr, &m_room, true, Tr("我知道了"), QString());
}

void MeetingRoomDialog::RtcErrorsLink::StopOwnShare() { m_room.m_toolBar->Share().StopOwnShare(); }

void MeetingRoomDialog::RtcErrorsLink::SharedWindowClosed() { m_room.m_sharing->OnSharedWindowClosed(); }

void MeetingRoomDialog::RtcErrorsLink::ShareAudioFailed() { m_room.m_sharing->OnShareAudioFailed(); }

void MeetingRoomDialog::RtcErrorsLink::ChatTip(const QString& text)
{
    Toast::showTipMeetingRoom(text, &m_room, m_room.m_peopleArea->ChatView(), QString(), 3000, true);
}

void MeetingRoomDialog::RtcErrorsLink::RecordingStopped() { m_room.m_media->Recording().OnEngineStopped(); }

void MeetingRoomDialog::RtcErrorsLink::AskToLowerShareResolution()
{
    DlgTORMsgBox::ShowSingleMsgBoxOn(Tr("提示"), Tr("当前系统资源占用过高，是否降低共享分辨率保障共享流畅？"),
                                     [](int result, void*) {
                                         qInfo() << "[APP]share resolution box result:" << result;
                                         if (result == 1)
                                             CKoRTCHelper::GetInstance().ReduceScreenCastResoluion();
                                     },
                                     m_room.m_sharing->BoxParent(), true, Tr("降分辨率"), Tr("保持现状"));
}
