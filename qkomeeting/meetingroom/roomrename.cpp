/*
 * Opens the name dialog for a participant, sends the accepted name to the signalling and waits for
 * OnNicknameChanged to clear the pending flag. If the flag still stands when the timer fires, a
 * toast reports the failure.
 */
#include "roomrename.h"
#include "roomwords.h"

#include "meetingmodifynamedlg.h"
#include "qglobaldata.h"
#include "toast.h"
#include "videoctrl.h"

#include <komeetingdll/kosignalhelper.h>

#include <QCoreApplication>
#include <QDebug>
#include <QTimer>
#include <QWidget>

RoomRename::RoomRename(QWidget* room, RoomRenameHost& host, int answerMs)
    : QObject(room), m_room(room), m_host(&host), m_answerMs(answerMs)
{
}

RoomRename::~RoomRename() = default;

MeetingModifyNameDlg* RoomRename::Dialog() const { return m_dialog.data(); }

void RoomRename::Open(const CCustomerInfo& who, const QString& currentName)
{
    const CCustomerInfo customer = who;
    // The dialog's callback can run after this object is gone or `who` has changed, so it holds a
    // guarded pointer and its own copy of the participant. Only result 1 sends.
    QPointer<RoomRename> self(this);
    auto* dialog = new MeetingModifyNameDlg(
        m_room,
        [self, customer](int result, QString name) {
            if (result != 1 || !self)
                return;
            self->Send(customer, name);
        },
        currentName, kNameLimit);
    m_dialog = dialog;
    m_host->AttachPopupToShare(dialog);
    dialog->showNormal();
    dialog->raise();
}

void RoomRename::OpenFor(const std::string& userId)
{
    qInfo() << "[APP]MeetingRoomDialog::slotMoreMenuRenameClicked";
    // A participant without a video control any more opens no dialog.
    if (CVideoCtrl* ctrl = QGlobalData::Instance()->GetVideoCtrlByUserID(userId))
        Open(*ctrl->GetCustomerInfo(), ctrl->GetName());
}

void RoomRename::Send(const CCustomerInfo& who, const QString& name)
{
    // Raised before the request goes out, so that an answer arriving early is not overwritten.
    m_bRenamePending = true;
    // The timer is never cancelled: only the flag tells whether an answer came.
    QTimer::singleShot(m_answerMs, this, [this] {
        if (m_bRenamePending)
            Toast::showTipMeetingRoom(Tr("修改昵称失败，请稍后重试"), m_room, nullptr, QString(), 3000, true);
    });
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    // Held in a local so the pointer from data() stays valid during the call.
    QByteArray utf8 = name.toUtf8();
    if (signal.IsTargetCustomer(who))
        signal.ModifyNicknameInMeet(static_cast<int>(who.customer_id), utf8.data());
    else
        signal.ModifyOtherNickName(who, utf8.toStdString());
}
