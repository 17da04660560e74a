/*
 * Turns the signalling's request messages into rows of the applicant list, notices and calls on
 * the room's host interface. MessageRows pairs each message id with a handler, and a handler given
 * a null record does nothing. A request adds a row and the broadcast about it takes the row away;
 * Agree and Refuse send the answer but drop no row themselves. List() builds the list and the
 * empty text on first use, and UpdateTab brings the tab, its dot and the visible half of the page
 * in line with the row count.
 */
#include "roomrequests.h"
#include "roommessagetable.h"
#include "roomwords.h"

#include "applylistwidget.h"
#include "dlgsharetipbar.h"
#include "dlgtormsgbox.h"
#include "qglobaldata.h"
#include "resizeablewindowwidget.h"
#include "toast.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/kosignalhelper.h>

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QJsonDocument>
#include "komeetingdll/outsidejson.h"
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScreen>

namespace {

// The request type of an application code; -1 for any other code.
int ApplyTypeOfCode(const std::string& code)
{
    // The index is the request type, so the order matters: "040400" sits at index 2 and gives 2.
    // Adding and removing a row both go through this table, so the two agree on the type.
    static const char* const kCodes[] = {"040200", "040300", "040400", "040500"};
    for (int i = 0; i < 4; ++i)
        if (code == kCodes[i])
            return i;
    return -1;
}

// The role of the participant behind a record. 0 stands for nobody known and matches neither role
// the answer handlers test, 1 (host) and 2 (administrator).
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
    QJsonDocument doc;
    if (!OutsideJson::Parse(QByteArray::fromStdString(param), doc) || !doc.isObject())
        return QString();
    const QJsonValue v = doc.object().value(QStringLiteral("gr_id"));
    return v.isString() ? v.toString() : QString();
}

} // namespace

// The room is the QObject parent and so deletes this object; the host is kept as a plain reference
// and must outlive it.
RoomRequests::RoomRequests(QWidget* room, RoomRequestsHost& host, Widgets widgets)
    : QObject(room), m_room(room), m_host(host), m_widgets(widgets)
{
}

const std::vector<RoomRequests::Row>& RoomRequests::MessageRows()
{
    using Q = RoomRequests;
    using P = KoMsgPayload;
    // The lambdas capture nothing, so they convert to the plain function pointers in Row, and the
    // object comes in as `q`. For the two answers a non-zero lParam means refused: lParam 0
    // reaches the handler as refused == false.
    static const std::vector<Row> rows = {
        {WM_PRIVILEGE_APPLY, [](Q& q, const P& p) { q.OnPrivilegeApply(ListenerRecord(p)); }},
        {WM_PRIVILEGE_APPLY_BROADCAST, [](Q& q, const P& p) { q.OnPrivilegeApplyBroadcast(ListenerRecord(p)); }},
        {WM_RECORD_APPLY_RESULT, [](Q& q, const P& p) { q.OnRecordApplyResult(ListenerRecord(p), p.lParam() != 0); }},
        {WM_SPEAK_APPLY_RESULT, [](Q& q, const P& p) { q.OnSpeakApplyResult(ListenerRecord(p), p.lParam() != 0); }},
    };
    return rows;
}

QString RoomRequests::ApplicantName(const CCustomerInfo& info)
{
    CVideoCtrl* ctrl = QGlobalData::Instance()->GetVideoCtrlByUserID(UserIdOf(info));
    return ctrl ? ctrl->GetName() : QString();
}

ApplyListWidget* RoomRequests::List()
{
    if (m_pApplyListWidget)
        return m_pApplyListWidget;
    // The list fills its frame like the other two lists; the empty-page
    // text sits below the frame on the page and takes its place.
    ResizeableWindowWidget* frame = m_widgets.frame;
    m_pApplyListWidget = new ApplyListWidget(frame);
    m_pApplyListWidget->setObjectName(QStringLiteral("applyListWidget"));
    frame->setWindowFlags(Qt::FramelessWindowHint);
    frame->SetTopStyle();
    frame->SetContentWidget(m_pApplyListWidget);
    // Setting window flags hides a widget in Qt, so the frame has to be shown again once its
    // content is in.
    frame->show();
    QWidget* page = frame->parentWidget();
    m_empty = new QLabel(Tr("没有申请信息"), page);
    m_empty->setObjectName(QStringLiteral("widgetNoApply"));
    m_empty->setAlignment(Qt::AlignCenter);
    if (QLayout* layout = page->layout())
        layout->addWidget(m_empty);
    connect(m_pApplyListWidget, &ApplyListWidget::sigAgreeBtnClick, this, &RoomRequests::Agree);
    connect(m_pApplyListWidget, &ApplyListWidget::sigRefuseBtnClick, this, &RoomRequests::Refuse);
    return m_pApplyListWidget;
}

void RoomRequests::UpdateTab()
{
    // List() has to run first: it also creates m_empty, which is used below.
    const int n = List()->GetApplyCount();
    QLabel* dot = m_widgets.dot;
    if (n <= 0) {
        dot->hide();
        m_widgets.frame->hide();
        m_empty->show();
    } else {
        QWidget* parent = dot->parentWidget();
        // Puts the dot in the top right corner of its parent: a parent 80 wide and a dot 8 wide
        // give x = 72.
        dot->move(parent->width() - dot->width(), 0);
        dot->show();
        dot->raise();
        m_widgets.frame->show();
        m_empty->hide();
    }
    m_widgets.tab->setText(Tr("申请(%1人)").arg(n));
    emit DlgShareTipBar::GetInstance()->sigPrivilegeApply(n);
}

void RoomRequests::Refresh()
{
    List()->RefreshItems();
    UpdateTab();
}

void RoomRequests::Search(const QString& text)
{
    const bool any = List()->Search(text) > 0;
    m_widgets.frame->setVisible(any);
    // An empty page says whether nothing is asked or nothing matched.
    m_empty->setText(text.isEmpty() ? Tr("没有申请信息") : Tr("没有搜索结果"));
    m_empty->setVisible(!any);
}

void RoomRequests::Agree(std::string requestId)
{
    qInfo() << "[APP]slotApplyAgreeClick request:" << requestId.c_str();
    // The answer is identified by the request id alone. RemoveApplyItem is called later, when the
    // broadcast reaches OnPrivilegeApplyBroadcast.
    CKoSignalHelper::GetInstance().ApplyCustPrivilege(requestId);
    UpdateTab();
}

void RoomRequests::Refuse(std::string requestId)
{
    qInfo() << "[APP]slotApplyRefuseClick request:" << requestId.c_str();
    CKoSignalHelper::GetInstance().RefuseCustPrivilege(requestId);
    UpdateTab();
}

void RoomRequests::OnPrivilegeApply(const stMsgContent* record)
{
    if (!record)
        return;
    const std::string& code = record->event_code;
    qInfo() << "[APP]OnPrivilegeApply code:" << code.c_str() << "request:" << record->request_id.c_str();
    if (code == "050101") {
        // The server's word on this client's own call for help.
        if (record->on) {
            m_host.SetHelpRequested(true);
        } else {
            FreeToast(Tr("请求帮助失败"));
            QGlobalData::Instance()->ClearDiscussGroupInfo();
        }
        return;
    }
    // Only a failure is logged: the help button is reset by the 050100 broadcast, not by this
    // reply.
    if (code == "050100") {
        if (!record->on)
            qInfo() << "[APP]OnPrivilegeApply: cancelling the call for help failed";
        return;
    }
    const int type = ApplyTypeOfCode(code);
    if (type < 0)
        return;
    // The row carries the request id for a later answer, and applicant id, customer id and type,
    // the three values by which OnPrivilegeApplyBroadcast describes the row to remove.
    ApplyItemInfo item;
    item.strAApplyNickName = ApplicantName(record->acting).toStdString();
    item.strAReqID = record->request_id;
    item.strAApplyUserID = UserIdOf(record->acting);
    item.iCustomerID = record->acting.customer_id;
    item.iApplyType = type;
    List()->AddApplyItem(item);
    UpdateTab();
    m_host.AnnounceRequest();
}

void RoomRequests::OnPrivilegeApplyBroadcast(const stMsgContent* record)
{
    if (!record)
        return;
    const std::string& code = record->event_code;
    qInfo() << "[APP]OnPrivilegeApplyBroadcast code:" << code.c_str();
    const int type = ApplyTypeOfCode(code);
    if (type >= 0) {
        // Answered or withdrawn: the applicant's row of that kind goes.
        ApplyItemInfo item;
        // In the broadcast the applicant is the record's target, while the request itself carries
        // it as acting.
        item.strAApplyUserID = UserIdOf(record->target);
        item.iCustomerID = record->target.customer_id;
        item.iApplyType = type;
        List()->RemoveApplyItem(item);
        UpdateTab();
        return;
    }
    // Both codes go on to the host, but only 050100, the end of a call, resets the help button.
    if (code == "050101" || code == "050100") {
        m_host.GroupHelpBroadcast(record);
        if (code == "050100")
            m_host.SetHelpRequested(false);
        return;
    }
    if (code == "050001") {
        FreeToast(Tr("主持人已接受请求帮助"));
        m_host.SetHelpRequested(false);
        return;
    }
    if (code == "050000") {
        QJsonDocument param;
        // Text that does not parse ends here. HelpGroupId would give it an empty id, which equals
        // m_qstrHelpGroupID while that one is empty.
        if (!OutsideJson::Parse(QByteArray::fromStdString(record->event_param), param))
            return;
        // The refusal counts only for the group this client holds as its help group; one for
        // another group must not reset the button here.
        if (HelpGroupId(record->event_param) != QGlobalData::Instance()->m_qstrHelpGroupID)
            return;
        DlgTORMsgBox::ShowSingleMsgBoxOn(Tr("提示"), Tr("主持人正忙，请稍后再试"), nullptr, m_room, true,
                                         Tr("知道了"), QString());
        m_host.SetHelpRequested(false);
    }
}

void RoomRequests::OnRecordApplyResult(const stMsgContent* record, bool refused)
{
    if (!record)
        return;
    const int role = RoleOf(record->acting);
    QString text = Tr("正在录制整个屏幕");
    if (QGuiApplication::screens().size() >= 2)
        text = Tr("本地录制仅录制主屏，请保持在主屏使用") + CGlobal::Instance().GetAppName();
    if (refused) {
        m_recordPermission = false;
        if (role == 1)
            text = Tr("主持人拒绝您的录制申请");
        else if (role == 2)
            text = Tr("管理员拒绝您的录制申请");
        m_host.Tip(text);
        return;
    }
    // Role 1 or 2 replaces the text. For another role, or an unknown answerer (0), an agreement
    // keeps the general text, or with two or more screens the one about the main screen.
    if (role == 1)
        text = Tr("主持人同意您的录制申请");
    else if (role == 2)
        text = Tr("管理员同意您的录制申请");
    // Set before StartRecording, so that HasRecordPermission() is already true for whatever the
    // host does in that call.
    m_recordPermission = true;
    // An agreement starts a recording; it never ends one that runs (the
    // permission is what was granted).
    if (m_host.IsRecording()) {
        m_host.Tip(text);
        return;
    }
    m_host.StartRecording(text);
}

void RoomRequests::OnSpeakApplyResult(const stMsgContent* record, bool refused)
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
        m_host.HideToolTip();
        m_host.Tip(text);
        m_host.SpeakGranted();
    }
    emit QGlobalData::Instance()->sigApplySpeechVisible();
}
