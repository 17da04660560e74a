/*
 * Turns clicks and engine events about the local microphone, camera and speaker into calls on the
 * host interface. A camera or microphone click updates the minimised window's button, then either
 * switches the device or leads to a question, in which case the button is set back. Engine events
 * write the closed state into the local participant and then send its change notices. A refusal by
 * the system takes the same closing path before the permission box appears.
 */
#include "roomavtoggles.h"
#include "roomwords.h"

#include "qdlgmessagebox.h"
#include "qglobaldata.h"
#include "videoctrl.h"

#include <QCoreApplication>
#include <QDebug>

namespace {

bool IsHostOrAdmin(const CVideoCtrl& me)
{
    return me.GetRole() == 1 || me.GetRole() == 2;
}

} // namespace

RoomAvToggles::RoomAvToggles(std::unique_ptr<RoomAvTogglesHost> host) : m_host(std::move(host)) {}

void RoomAvToggles::ClickCamera(bool open, bool forJoin)
{
    if (open && m_host->CameraTakenByHdmiShare()) {
        m_host->Notice(Tr("您选择的设备已被HDMI共享占用，请重新设置"));
        return;
    }
    m_host->ShowMinCamera(open);
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    if (!me)
        return;
    // Closing needs no consent, nor does opening for a join or with role 1 or 2. A click with
    // another role, while MayOpenCameraAlone is false, falls through to the question.
    if (forJoin || !open || IsHostOrAdmin(*me) || m_host->MayOpenCameraAlone()) {
        m_host->HideToolTip();
        m_host->SetLocalCamera(open);
        return;
    }
    // The camera stays as it is until the host answers; the small window
    // turned its own button over already and shows the truth again.
    m_host->ShowMinCamera(me->IsOpenCamera());
    m_host->AskToOpenCamera();
}

void RoomAvToggles::ClickMicrophone(bool open, bool needRequest)
{
    qInfo() << "[APP]slotToolbarClickMic bOpenMic:" << open << needRequest;
    m_host->ShowMinMicrophone(open);
    m_host->HideToolTip();
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    if (!me)
        return;
    if (open && needRequest && m_host->SpeechNeedsRequest()) {
        m_host->AskToSpeak();
        m_host->ShowMinMicrophone(false);
        return;
    }
    if (open)
        m_host->DropSpeechQuestion();
    // The new state is stored before the notices go out, so whoever reads the participant in
    // answer to them finds it.
    me->SetOpenMic(open);
    m_host->ParticipantChanged(me, 4);
    m_host->ParticipantChanged(me, 6);
    m_host->ParticipantChanged(me, 2);
    if (!open)
        m_host->MicrophoneClosed();
}

void RoomAvToggles::ClickSpeaker(bool open)
{
    qInfo() << "[APP]slotToolbarClickSpeakerBtn bOpenSpeak:" << open;
    m_host->HideToolTip();
    m_host->SetSpeaker(open);
    m_host->ParticipantChanged(QGlobalData::Instance()->GetMyVideoCtrl(), 4);
}

void RoomAvToggles::EngineClosedMicrophone()
{
    if (CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl()) {
        me->SetOpenMic(false);
        m_host->ParticipantChanged(me, 4);
        m_host->ParticipantChanged(me, 6);
        m_host->ParticipantChanged(me, 2);
    }
}

void RoomAvToggles::EngineClosedCamera()
{
    if (CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl()) {
        me->SetOpenCamera(false);
        m_host->ParticipantChanged(me, 5);
        m_host->ParticipantChanged(me, 6);
    }
}

void RoomAvToggles::MicrophoneRefused()
{
    EngineClosedMicrophone();
    m_host->ShowPermissionBox(true);
}

void RoomAvToggles::CameraRefused()
{
    m_host->StopLocalPreview();
    EngineClosedCamera();
    m_host->ShowPermissionBox(false);
}

void RoomAvToggles::DropApplySpeechQuestion()
{
    // The box is shared with other questions, so its type is checked as well; hiding it on
    // visibility alone could take away an unrelated one.
    QDlgMessageBox* box = QDlgMessageBox::Shared();
    if (box->isVisible() && box->GetMsgType() == MsgDlgBox_ApplySpeech) {
        qInfo() << "[APP]the question to ask to speak is moot now";
        box->hide();
    }
}
