/*
 * Runs a reachability test for each row of a fixed table and reveals the outcomes in table order.
 * Showing the dialog calls StartCheck, which resets the rows and schedules RunTests; that starts
 * the tests together and files their ids in m_results. OnReachable stores answers as they arrive,
 * in whatever order, while a 100 ms timer turns the spinner and lets ProgressStep publish the next
 * row once its answer is in. After the last row the timer stops and the button offers a new run.
 * Leaving the dialog is only requested, through sigHideNetCheck on the global hub.
 */
#include "dlgnetcheck.h"

#include "messagetip.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "meetingroom/roomcontrolsresources.h"
#include "common/utility.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/sdksignal.h>
#include <komeetingdll/sharemanager.h>

#include <QDebug>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kFrames = 16;
int g_frameIndex = 0;      // shared by every dialog
int g_tickCounter = 1;     // never reset
Qt::WindowFlags g_firstFlags;
bool g_haveFirstFlags = false;

// Values of the "status" property, indexed by the status number given to SetCheckStatus. The order
// matters: 1 marks the row under test, 2 a pass and 3 a failure.
const char* const kStatusWords[] = {"nocheck", "checking", "check_ok", "check_failed"};

// Layout and wording of one row. A null okText means that a pass shows the measured time instead
// of a fixed phrase, and okStatus is the status number used for that pass.
struct Row {
    const char* nameObject;
    int nameY;
    int nameWidth;
    const char* nameText;
    const char* valueObject;
    int valueY;
    const char* key;
    const char* okText;
    const char* failText;
    int okStatus;
};

// Row order is also the order in which results are revealed. The two timing rows pass with status
// 0, so a time in milliseconds gets the neutral "nocheck" look rather than "check_ok".
const Row kRowTable[DlgNetCheck::kRows] = {
    {"labelPhoneLogin", 20, 141, "个人手机号登录", "labelPhoneLogin_val", 14, "PhoneLogin", "可以登录", "不可登录", 2},
    {"labelCompanyLogin", 60, 171, "企业账号登录", "labelCompanyLogin_val", 54, "CompanyLogin", "可以登录", "不可登录", 2},
    {"labelPubMeeting", 100, 131, "公有云会议", "labelPubMeeting_val", 94, "PubMeeting", "可以入会", "不可入会", 2},
    {"labelPrivateMeeting", 140, 171, "私有云会议", "labelPrivateMeeting_val", 134, "PrivateMeeting", "可以入会",
     "不可入会", 2},
    {"labelPubConnectTime", 180, 171, "公有云连接耗时", "labelPubConnectTime_val", 174, "PubMedia", nullptr,
     "网络异常", 0},
    {"labelCompanyTimeout", 220, 171, "私有云连接耗时", "labelCompanyTimeout_val", 214, "PrivateMedia", nullptr,
     "网络异常", 0},
};

QLabel* MakeLabel(QWidget* parent, const char* name, const QRect& geometry, const QString& text = QString())
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    label->setText(text);
    return label;
}

} // namespace

// An index outside 0 to 5 yields an empty string, not null, so callers can wrap the result without
// a check.
const char* DlgNetCheck::RowKey(int row)
{
    return row >= 0 && row < kRows ? kRowTable[row].key : "";
}

// Reads the setting afresh on each call, so a changed host takes effect at the next check.
// Surrounding blanks are trimmed, which makes a value of blanks count as no host in RunTests.
QString DlgNetCheck::RowHost(int row)
{
    QString file = CGlobal::Instance().GetMeetingInifilePath();
    return CGlobal::Instance()
        .GetSettingStr(file, QStringLiteral("NetCheck/") + QLatin1String(RowKey(row)), QString())
        .trimmed();
}

DlgNetCheck::DlgNetCheck(bool room, QWidget* parent)
    : QDialog(parent)
{
    InitRoomControlsResources();
    setObjectName(QStringLiteral("DlgNetCheck"));
    resize(402, 397);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* container = new QWidget(this);
    container->setObjectName(QStringLiteral("widget"));
    container->setGeometry(0, 0, 402, 397);
    auto* verticalLayout = new QVBoxLayout(container);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    widgetTop = new QWidget(container);
    widgetTop->setObjectName(QStringLiteral("widgetTop"));
    widgetTop->setMaximumHeight(62);
    widgetTop->setMinimumHeight(62);
    labelNetwork = MakeLabel(widgetTop, "labelNetwork", QRect(20, 21, 20, 20));
    labelNetInfo = MakeLabel(widgetTop, "labelNetInfo", QRect(46, 20, 221, 20));
    auto* line = new QFrame(widgetTop);
    line->setObjectName(QStringLiteral("line"));
    line->setGeometry(0, 61, 400, 1);
    line->setFrameShape(QFrame::HLine);
    pushButtonClose = new QPushButton(widgetTop);
    pushButtonClose->setObjectName(QStringLiteral("pushButtonClose"));
    pushButtonClose->setGeometry(360, 20, 20, 20);
    verticalLayout->addWidget(widgetTop);
    widgetContent = new QWidget(container);
    widgetContent->setObjectName(QStringLiteral("widgetContent"));
    widgetContent->setMaximumHeight(400);
    for (int i = 0; i < kRows; ++i) {
        const Row& r = kRowTable[i];
        MakeLabel(widgetContent, r.nameObject, QRect(20, r.nameY, r.nameWidth, 20), QString::fromUtf8(r.nameText));
        m_valueLabels[i] = MakeLabel(widgetContent, r.valueObject, QRect(280, r.valueY, 111, 32));
        m_valueLabels[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    labelPubMeeting_tip = MakeLabel(widgetContent, "labelPubMeeting_tip", QRect(92, 103, 16, 16));
    labelPrivateMeeting_tip = MakeLabel(widgetContent, "labelPrivateMeeting_tip", QRect(92, 143, 16, 16));
    labelCheckLoading = MakeLabel(widgetContent, "labelCheckLoading", QRect(240, 30, 16, 16));
    pushButtonCheck = new QPushButton(widgetContent);
    pushButtonCheck->setObjectName(QStringLiteral("pushButtonCheck"));
    pushButtonCheck->setGeometry(150, 280, 100, 34);
    pushButtonCheck->setText(QStringLiteral("重新检测"));
    verticalLayout->addWidget(widgetContent);

    SetThemeStyleSheet(this, room ? QStringLiteral(":/qss/login/DlgNetCheckRoom.qss")
                                  : QStringLiteral(":/qss/login/DlgNetCheck.qss"));
    line->setStyleSheet(room ? QStringLiteral("background-color:#26E6E9ED;") : QStringLiteral("background-color:#E6E9ED;"));
    setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog | Qt::NoDropShadowWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    QGlobalFunc::AddShadowFrame(this, container, 8, !room, false);

    connect(pushButtonClose, &QPushButton::clicked, this,
            [this] { emit QGlobalData::Instance()->sigHideNetCheck(this); });
    // The caption doubles as the button's state: StartCheck sets the "exit" text and ProgressStep
    // restores the "check again" text. Changing one of these strings means changing it in all
    // three places.
    connect(pushButtonCheck, &QPushButton::clicked, this, [this] {
        if (pushButtonCheck->text() == QStringLiteral("退出检测"))
            emit QGlobalData::Instance()->sigHideNetCheck(this);
        else
            StartCheck();
    });
    // The signal comes from a shared object and carries results for any test, so OnReachable has
    // to sort out its own by id.
    connect(SDKSignal::GetInstance(), &SDKSignal::sigDetectNetworkReachable, this, &DlgNetCheck::OnReachable);

    const QPixmap picture = QPixmap(QStringLiteral(":/Image/login/ico_loading_blue_2x.png"))
                                .scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // The spinner frames are rendered once here, so a tick only swaps a pixmap.
    for (int i = 0; i < kFrames; ++i) {
        QPixmap frame(16, 16);
        frame.fill(Qt::transparent);
        QPainter painter(&frame);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Moving the origin to the centre of the 16 by 16 frame and back makes the picture turn
        // about its middle instead of its corner.
        painter.translate(8, 8);
        // Steps of 22 degrees take frame 15 to 330 degrees, so the wrap to frame 0 is a slightly
        // larger step of 30.
        painter.rotate(i * 22);
        painter.translate(-8, -8);
        painter.drawPixmap(0, 0, picture);
        painter.end();
        m_frames.append(frame);
    }
    labelCheckLoading->setScaledContents(true);
    labelCheckLoading->setPixmap(m_frames[0]);
    labelCheckLoading->hide();

    labelPubMeeting_tip->installEventFilter(this);
    labelPrivateMeeting_tip->installEventFilter(this);
    m_pTip = new MessageTip(QStringLiteral("使用个人手机号登录发起的会议"), widgetContent, 6);
    m_pTip->hide();
}

DlgNetCheck::~DlgNetCheck()
{
    emit QGlobalData::Instance()->sigHideNetCheck(this);
}

// Qt does not re-evaluate style sheet rules that select on a dynamic property when the property
// changes. Removing and reapplying the style makes the new "status" value visible.
void DlgNetCheck::Repolish(QWidget* widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

void DlgNetCheck::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Aligns the value labels to the real width of the content area, 20 pixels from its right
    // edge, before StartCheck moves the first one aside for the spinner.
    for (QLabel* label : m_valueLabels)
        label->move(widgetContent->width() - label->width() - 20, label->y());
    StartCheck();
    QGlobalFunc::MoveToAppCenter(this);
    // The flags of the first dialog shown in the process become the baseline for all later ones,
    // and staying on top is added to or dropped from that baseline.
    if (!g_haveFirstFlags) {
        g_firstFlags = windowFlags();
        g_haveFirstFlags = true;
    }
    const ShareManager& share = ShareManager::GetInstance();
    if (!share.IsShareSameToDesktop() && !share.IsShareWhiteboard()) {
        // Changing the window flags hides the widget, so it must be shown again, which enters
        // showEvent a second time and restarts the check. Comparing first keeps that from
        // repeating, since the flags then match.
        if (windowFlags() != g_firstFlags) {
            setWindowFlags(g_firstFlags);
            show();
        }
    } else if (!windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
        // While the desktop or a whiteboard is shared the dialog becomes a top-level window
        // without a parent and stays on top. The test above skips this when the hint is already
        // set.
        setParent(nullptr);
        setWindowFlags(g_firstFlags | Qt::WindowStaysOnTopHint);
        showNormal();
        raise();
    }
}

// Puts all rows back to waiting and begins a run; it serves both the first showing and the "check
// again" button.
void DlgNetCheck::StartCheck()
{
    // With the map empty, an answer to an id of the previous run finds no entry in OnReachable and
    // is dropped.
    m_results.clear();
    for (int i = 0; i < kRows; ++i) {
        m_ids[i] = 0;
        m_bFailed[i] = false;
    }
    m_iNextRow = 0;
    for (QLabel* label : m_valueLabels)
        SetCheckStatus(label, 0, QStringLiteral("待检测"));
    pushButtonCheck->setText(QStringLiteral("退出检测"));
    pushButtonCheck->setProperty("status", QStringLiteral("checking"));
    Repolish(pushButtonCheck);
    labelNetInfo->setText(QStringLiteral("网络检测中..."));
    labelNetwork->setProperty("status", QString());
    Repolish(labelNetwork);
    // Must follow the loop that resets the labels, because resetting a label that was "checking"
    // hides the shared spinner.
    SetCheckStatus(m_valueLabels[0], 1, QStringLiteral("正在检测"));
    // A timer that still runs is kept, so a restart does not leave two of them ticking.
    if (m_iTimerId == 0)
        m_iTimerId = startTimer(100);
    // Deferred to the event loop, so the tests do not start inside showEvent or the click handler.
    // Until they do, the ids are 0 and ProgressStep waits.
    QTimer::singleShot(3, this, &DlgNetCheck::RunTests);
}

// Starts the tests for all rows in one go; only their display is sequential. An id of 0 stands for
// a test that did not start.
void DlgNetCheck::RunTests()
{
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    rtc.SetEnvForNetworkCheck();
    for (int i = 0; i < kRows; ++i) {
        const QString host = RowHost(i);
        unsigned id = 0;
        if (host.isEmpty())
            qDebug() << "[APP]DlgNetCheck: no host set for" << RowKey(i);
        else
            id = rtc.TestNetworkReachable(host.toUtf8().constData(), true, 10000);
        // Without an engine or a host no result can come: the row fails at
        // its turn instead of holding the check for ever.
        m_ids[i] = id;
        m_bFailed[i] = id == 0;
        // Only ids entered here are accepted by OnReachable.
        if (id != 0)
            m_results.insert(id, Result());
    }
}

// Only records the answer. The labels are left to ProgressStep, so a fast answer for row 4 stays
// unseen until rows 0 to 3 are done.
void DlgNetCheck::OnReachable(uint id, QString address, bool reachable, int timeCost)
{
    auto it = m_results.find(id);
    if (it == m_results.end())
        return;
    it->bDone = true;
    it->qstrAddress = address;
    it->bReachable = reachable;
    it->iTimeCost = timeCost;
}

void DlgNetCheck::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_iTimerId)
        return;
    OnTimerTick();
}

void DlgNetCheck::OnTimerTick()
{
    if (labelCheckLoading->isVisible()) {
        g_frameIndex = (g_frameIndex + 1) % kFrames;
        labelCheckLoading->setPixmap(m_frames[g_frameIndex]);
    }
    // The counter starts at 1, so the first progress step of the process falls on tick 20, about 2
    // s in. Because it is never reset, a later run may reach its first step sooner.
    const int taken = g_tickCounter % 20;
    ++g_tickCounter;
    if (taken == 0)
        ProgressStep();
}

// Publishes at most one row per call and moves the spinner to the next. A row whose answer is
// still out blocks the ones after it, which keeps the reveal in table order.
void DlgNetCheck::ProgressStep()
{
    if (m_iNextRow >= kRows)
        return;
    const int row = m_iNextRow;
    const Row& r = kRowTable[row];
    if (m_bFailed[row]) {
        SetCheckStatus(m_valueLabels[row], 3, QString::fromUtf8(r.failText));
    } else {
        auto it = m_results.find(m_ids[row]);
        if (m_ids[row] == 0 || it == m_results.end() || !it->bDone)
            return; // the tests have not started yet, or the result is still out
        if (it->bReachable) {
            // For a timing row with a cost of 35 the text becomes "35 ms"; the other rows show
            // their fixed phrase.
            const QString text = r.okText ? QString::fromUtf8(r.okText) : QStringLiteral("%1 ms").arg(it->iTimeCost);
            SetCheckStatus(m_valueLabels[row], r.okStatus, text);
        } else {
            SetCheckStatus(m_valueLabels[row], 3, QString::fromUtf8(r.failText));
        }
    }
    m_ids[row] = 0;
    m_bFailed[row] = false;
    m_iNextRow = row + 1;
    if (m_iNextRow < kRows) {
        // Comes after the finished row has been given its final status: that call hides the
        // spinner, this one shows it again beside the new row.
        SetCheckStatus(m_valueLabels[m_iNextRow], 1, QStringLiteral("正在检测"));
        return;
    }
    pushButtonCheck->setText(QStringLiteral("重新检测"));
    pushButtonCheck->setProperty("status", QString());
    Repolish(pushButtonCheck);
    labelNetInfo->setText(QStringLiteral("网络检测完成"));
    labelNetwork->setProperty("status", QStringLiteral("complete"));
    Repolish(labelNetwork);
    // Clearing the id after the kill is what lets StartCheck start a new timer and makes
    // IsTimerRunning report false.
    killTimer(m_iTimerId);
    m_iTimerId = 0;
}

// Sets text, position and style of one value label together. Status 1 also claims the single
// spinner, so only one label may be "checking" at a time.
void DlgNetCheck::SetCheckStatus(QLabel* label, int status, QString text)
{
    if (!label) {
        qDebug() << "nullptr == pWgtStatus";
        return;
    }
    // This reads the old status, before it is overwritten below: a label leaving "checking" takes
    // the spinner with it, while changes to other labels leave it alone.
    if (label->property("status").toString() == QLatin1String("checking"))
        labelCheckLoading->hide();
    QWidget* parent = label->parentWidget();
    if (status == 1) {
        // Shifts the label left to make room for the spinner. With a parent 400 wide, a label of
        // 111 and a spinner of 16, the label goes to x 253 and the spinner to 368; without the
        // spinner the label sits at 269.
        label->move(parent->width() - label->width() - labelCheckLoading->width() - 20, label->y());
        labelCheckLoading->move(label->x() + label->width() + 4,
                                label->y() + (label->height() - labelCheckLoading->height()) / 2);
        labelCheckLoading->show();
    } else {
        label->move(parent->width() - label->width() - 20, label->y());
    }
    label->setText(text);
    // The bound keeps a status outside 0 to 3 from reading past the word table.
    label->setProperty("status", QLatin1String(kStatusWords[qBound(0, status, 3)]));
    Repolish(label);
}

bool DlgNetCheck::eventFilter(QObject* watched, QEvent* event)
{
    auto* icon = qobject_cast<QLabel*>(watched);
    if (icon && (icon == labelPubMeeting_tip || icon == labelPrivateMeeting_tip)) {
        if (event->type() == QEvent::Enter) {
            m_pTip->SetMessage(icon == labelPubMeeting_tip ? QStringLiteral("使用个人手机号登录发起的会议")
                                                           : QStringLiteral("使用企业账号登录发起的会议"));
            // Places the tip 4 pixels right of the icon and centres it vertically: an icon at (92,
            // 103) of size 16 puts the tip at x 112 with its middle at y 111.
            m_pTip->move(icon->x() + icon->width() + 4, icon->y() + icon->height() / 2 - m_pTip->height() / 2);
            m_pTip->show();
        } else if (event->type() == QEvent::Leave) {
            m_pTip->hide();
        }
    }
    // The event is passed on, so the icons keep their normal behaviour.
    return QDialog::eventFilter(watched, event);
}

void DlgNetCheck::mousePressEvent(QMouseEvent* event)
{
    if (widgetTop->geometry().contains(event->pos())) {
        m_bDragging = true;
        m_ptDrag = event->globalPos();
    }
    QDialog::mousePressEvent(event);
}

void DlgNetCheck::mouseMoveEvent(QMouseEvent* event)
{
    if (m_bDragging) {
        // Moves by the distance since the last event and then stores the new point. Global
        // coordinates are needed because local ones shift along with the window.
        move(pos() + event->globalPos() - m_ptDrag);
        m_ptDrag = event->globalPos();
    }
    QDialog::mouseMoveEvent(event);
}

void DlgNetCheck::mouseReleaseEvent(QMouseEvent* event)
{
    m_bDragging = false;
    QDialog::mouseReleaseEvent(event);
}
