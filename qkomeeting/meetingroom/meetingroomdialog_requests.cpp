// Requests to the host (record, share, speak, open camera), the answers to
// this client's own requests, and the discussion groups' calls for help.
#include "meetingroomdialog.h"
#include "dlgsharetipbar.h"
#include "meetingroomdialog_form.h"

#include "applylistwidget.h"
#include "dlgtormsgbox.h"
#include "qglobaldata.h"
#include "toast.h"
#include "toolbarwidget.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kosignalhelper.h>

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("MeetingRoomDialog", text);
}

// The request type of an application code; -1 for any other code.
int ApplyTypeOfCode(const std::string& code)
{
    static const char* const kCodes[] = {"040200", "040300", "040400", "040500"};
    for (int i = 0; i < 4; ++i)
        if (code == kCodes[i])
            return i;
    return -1;
}

std::string UserIdOf(const CCustomerInfo& info)
{
    return CKoAccountHelper::GetInstance().GetMeetingUserId(info);
}

int RoleOf(const CCustomerInfo& info)
{
    CVideoCtrl* ctrl = QGlobalData::Instance()->GetVideoCtrlByUserID(UserIdOf(info));
    return ctrl ? ctrl->GetRole() : 0;
}

// Shown over the visible room, or else the main window.
void FreeToast(const QString& text)
{
    Toast::showTipMeetingRoom(text, nullptr, nullptr, QString(), 3000, true);
}

// The group id ("gr_id") of a help answer's parameter; empty when the text
// is no object or has no such text.
QString HelpGroupId(const std::string& param)
{
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(param));
    if (!doc.isObject())
        return QString();
    const QJsonValue v = doc.object().value(QStringLiteral("gr_id"));
    return v.isString() ? v.toString() : QString();
}

} // namespace

QString MeetingRoomDialog::GetApplyUserName(const CCustomerInfo& info) const
{
    CVideoCtrl* ctrl = QGlobalData::Instance()->GetVideoCtrlByUserID(UserIdOf(info));
    return ctrl ? ctrl->GetName() : QString();
}

ApplyListWidget* MeetingRoomDialog::GetApplyListWidget()
{
    if (m_pApplyListWidget)
        return m_pApplyListWidget;
    // The list fills its frame like the other two lists; the empty-page
    // text sits below the frame on the page and takes its place.
    ResizeableWindowWidget* frame = ui->widgetApply;
    m_pApplyListWidget = new ApplyListWidget(frame);
    m_pApplyListWidget->setObjectName(QStringLiteral("applyListWidget"));
    frame->setWindowFlags(Qt::FramelessWindowHint);
    frame->SetTopStyle();
    frame->SetContentWidget(m_pApplyListWidget);
    frame->show();
    QWidget* page = frame->parentWidget();
    m_pLabelNoApply = new QLabel(Tr("没有申请信息"), page);
    m_pLabelNoApply->setObjectName(QStringLiteral("widgetNoApply"));
    m_pLabelNoApply->setAlignment(Qt::AlignCenter);
    if (QLayout* layout = page->layout())
        layout->addWidget(m_pLabelNoApply);
    connect(m_pApplyListWidget, &ApplyListWidget::sigAgreeBtnClick, this, &MeetingRoomDialog::slotApplyAgreeClick);
    connect(m_pApplyListWidget, &ApplyListWidget::sigRefuseBtnClick, this, &MeetingRoomDialog::slotApplyRefuseClick);
    return m_pApplyListWidget;
}

void MeetingRoomDialog::UpdateApplyTab()
{
    ApplyListWidget* list = GetApplyListWidget();
    const int n = list->GetApplyCount();
    if (n <= 0) {
        ui->labelDot->hide();
        ui->widgetApply->hide();
        m_pLabelNoApply->show();
    } else {
        QWidget* parent = ui->labelDot->parentWidget();
        ui->labelDot->move(parent->width() - ui->labelDot->width(), 0);
        ui->labelDot->show();
        ui->labelDot->raise();
        ui->widgetApply->show();
        m_pLabelNoApply->hide();
    }
    ui->pushButtonApply->setText(Tr("申请(%1人)").arg(n));
    emit DlgShareTipBar::GetInstance()->sigPrivilegeApply(n);
}

void MeetingRoomDialog::slotApplyAgreeClick(std::string requestId)
{
    qInfo() << "[APP]slotApplyAgreeClick request:" << requestId.c_str();
    CKoSignalHelper::GetInstance().ApplyCustPrivilege(requestId);
    UpdateApplyTab();
}

void MeetingRoomDialog::slotApplyRefuseClick(std::string requestId)
{
    qInfo() << "[APP]slotApplyRefuseClick request:" << requestId.c_str();
    CKoSignalHelper::GetInstance().RefuseCustPrivilege(requestId);
    UpdateApplyTab();
}

void MeetingRoomDialog::OnPrivilegeApply(const stMsgContent* record)
{
    if (!record)
        return;
    const std::string& code = record->event_code;
    qInfo() << "[APP]OnPrivilegeApply code:" << code.c_str() << "request:" << record->request_id.c_str();
    if (code == "050101") {
        // The server's word on this client's own call for help.
        if (record->on) {
            ui->toolbarWidget->SetHelpRequested(true);
        } else {
            FreeToast(Tr("请求帮助失败"));
            QGlobalData::Instance()->ClearDiscussGroupInfo();
        }
        return;
    }
    if (code == "050100") {
        if (!record->on)
            qInfo() << "[APP]OnPrivilegeApply: cancelling the call for help failed";
        return;
    }
    const int type = ApplyTypeOfCode(code);
    if (type < 0)
        return;
    ApplyItemInfo item;
    item.strAApplyNickName = GetApplyUserName(record->acting).toStdString();
    item.strAReqID = record->request_id;
    item.strAApplyUserID = UserIdOf(record->acting);
    item.iCustomerID = record->acting.customer_id;
    item.iApplyType = type;
    GetApplyListWidget()->AddApplyItem(item);
    UpdateApplyTab();

    m_hands->ShowHandUpNotice();
}

void MeetingRoomDialog::OnPrivilegeApplyBroadcast(const stMsgContent* record)
{
    if (!record)
        return;
    const std::string& code = record->event_code;
    qInfo() << "[APP]OnPrivilegeApplyBroadcast code:" << code.c_str();
    const int type = ApplyTypeOfCode(code);
    if (type >= 0) {
        // Answered or withdrawn: the applicant's row of that kind goes.
        ApplyItemInfo item;
        item.strAApplyUserID = UserIdOf(record->target);
        item.iCustomerID = record->target.customer_id;
        item.iApplyType = type;
        GetApplyListWidget()->RemoveApplyItem(item);
        UpdateApplyTab();
        return;
    }
    if (code == "050101" || code == "050100") {
        OnGroupHelpBroadcast(record);
        if (code == "050100")
            ui->toolbarWidget->SetHelpRequested(false);
        return;
    }
    if (code == "050001") {
        FreeToast(Tr("主持人已接受请求帮助"));
        ui->toolbarWidget->SetHelpRequested(false);
        return;
    }
    if (code == "050000") {
        if (QJsonDocument::fromJson(QByteArray::fromStdString(record->event_param)).isNull())
            return;
        if (HelpGroupId(record->event_param) != QGlobalData::Instance()->m_qstrHelpGroupID)
            return;
        DlgTORMsgBox::ShowSingleMsgBoxOn(Tr("提示"), Tr("主持人正忙，请稍后再试"), nullptr, this, true, Tr("知道了"),
                                         QString());
        ui->toolbarWidget->SetHelpRequested(false);
    }
}

void MeetingRoomDialog::OnRecordApplyResult(const stMsgContent* record, bool refused)
{
    if (!record)
        return;
    const int role = RoleOf(record->acting);
    QString text = Tr("正在录制整个屏幕");
    if (QGuiApplication::screens().size() >= 2)
        text = Tr("本地录制仅录制主屏，请保持在主屏使用") + CGlobal::Instance().GetAppName();
    if (refused) {
        m_bRecordPermission = false;
        if (role == 1)
            text = Tr("主持人拒绝您的录制申请");
        else if (role == 2)
            text = Tr("管理员拒绝您的录制申请");
        ShowRoomTip(text);
        return;
    }
    if (role == 1)
        text = Tr("主持人同意您的录制申请");
    else if (role == 2)
        text = Tr("管理员同意您的录制申请");
    m_bRecordPermission = true;
    // An agreement starts a recording; it never ends one that runs (the
    // permission is what was granted).
    if (m_bRecording) {
        ShowRoomTip(text);
        return;
    }
    StartOrStopLocalRecording(text);
}

void MeetingRoomDialog::OnSpeakApplyResult(const stMsgContent* record, bool refused)
{
    if (!record)
        return;
    const int role = RoleOf(record->acting);
    QString text;
    if (refused) {
        if (role == 1)
            text = Tr("主持人拒绝您的发言申请");
        else if (role == 2)
            text = Tr("管理员拒绝您的发言申请");
        Toast::showTip(text, nullptr, QStringLiteral(":/Image/video/tishi_2x.png"), 3000);
    } else {
        if (role == 1)
            text = Tr("主持人同意您的发言申请");
        else if (role == 2)
            text = Tr("管理员同意您的发言申请");
        hideToolTip();
        ShowRoomTip(text);
        DropApplySpeechQuestion();
        if (CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl())
            me->SetOpenMic(true);
        ui->toolbarWidget->OpenLocalMic(true);
    }
    emit QGlobalData::Instance()->sigApplySpeechVisible();
}

void MeetingRoomDialog::AskToOpenDevice(const QString& question, bool camera)
{
    QPointer<MeetingRoomDialog> self(this);
    DlgTORMsgBox::ShowSingleMsgBoxOn(
        Tr("提示"), question,
        [self, camera](int answer, void*) {
            if (answer != 1 || !self)
                return;
            if (camera)
                self->on_ClickCamera(true, true);
            else
                self->slotToolbarClickMic(true, false);
        },
        this, true, Tr("同意"), Tr("不同意"));
}

void MeetingRoomDialog::OnHostRequestOpenCamera()
{
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    if (me && me->IsOpenCamera())
        return;
    AskToOpenDevice(Tr("主持人请求打开您的摄像头"), true);
}
