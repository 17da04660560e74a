#include "toolbarmorewidget.h"

#include "meetingcontroller.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "roomcontrolsresources.h"
#include "sharemenurelay.h"
#include "common/utility.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/globalsubtitledata.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sdksignal.h>

#include <QDebug>
#include <QDesktopServices>
#include <QFrame>
#include <QPropertyAnimation>
#include <QToolButton>
#include <QUrlQuery>

#include <functional>

namespace {
constexpr int kItemHeight = 35; // px
constexpr int kMargin = 12;     // px above the first and below the last item

QToolButton* MakeItem(QWidget* parent, const char* name)
{
    auto* item = new QToolButton(parent);
    item->setObjectName(QLatin1String(name));
    item->setMinimumSize(152, kItemHeight);
    item->setMaximumSize(200, 200);
    item->resize(152, kItemHeight);
    item->setIconSize(QSize(30, 30));
    item->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return item;
}

int LocalRole()
{
    const CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    return me ? me->m_iRole : 0;
}
} // namespace

ToolBarMoreWidget::ToolBarMoreWidget(int, QWidget* parent)
    : QDialog(parent)
{
    InitRoomControlsResources();
    setObjectName(QStringLiteral("ToolBarMoreWidget"));
    setWindowTitle(QStringLiteral("Form"));
    resize(152, 300);
    setMaximumSize(152, 300);
    widget = new QWidget(this);
    widget->setObjectName(QStringLiteral("widget"));
    widget->setGeometry(0, 0, 152, 300);
    widget->setMaximumSize(152, 300);
    toolButtonGroupDiscussion = MakeItem(widget, "toolButtonGroupDiscussion");
    toolButtonMeetingSetting = MakeItem(widget, "toolButtonMeetingSetting");
    toolButtonRecord = MakeItem(widget, "toolButtonRecord");
    toolButtonSubtitles = MakeItem(widget, "toolButtonSubtitles");
    toolButtonCheckIn = MakeItem(widget, "toolButtonCheckIn");
    toolButton_openV2Subtitle = MakeItem(widget, "toolButton_openV2Subtitle");
    toolButton_aiSummary = MakeItem(widget, "toolButton_aiSummary");
    toolButtonAudioSetting = MakeItem(widget, "toolButtonAudioSetting");
    toolButtonVideoSetting = MakeItem(widget, "toolButtonVideoSetting");
    toolButtonControlAssistant = MakeItem(widget, "toolButtonControlAssistant");
    QMetaObject::connectSlotsByName(this);
    SetThemeStyleSheet(this, QStringLiteral(":/qss/meetingroom/toolbarmorewgt.qss"));

    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    InitItemIconText();
    InitSlotMap();
    // Fixed sizes come from the layout; the frame only needs room to grow.
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    m_pShadowFrame = QGlobalFunc::AddShadowFrame(this, nullptr, 5, IsNewSkin(), false);
    widget->setParent(m_pShadowFrame);
    widget->move(0, 0);
    widget->show();
}

void ToolBarMoreWidget::SetItem(QToolButton* item, const char* icon, const QString& text)
{
    item->setIcon(QIcon(GetSkinImagePath() + QLatin1String(icon)));
    item->setText(text);
}

void ToolBarMoreWidget::InitItemIconText()
{
    SetItem(toolButtonGroupDiscussion, "VideoSvg/menu_groupdiscussion.svg", QStringLiteral("分组讨论"));
    SetItem(toolButtonMeetingSetting, "VideoSvg/menumore_meetingset.svg", QStringLiteral("会议设置"));
    SetItem(toolButtonRecord, "VideoSvg/menumore_record.svg", QStringLiteral("本地录制"));
    SetItem(toolButtonSubtitles, "VideoSvg/menumore_zimu2.svg", QStringLiteral("字幕"));
    SetItem(toolButtonCheckIn, "VideoSvg/menu_checkin.svg", QStringLiteral("发起签到"));
    SetItem(toolButton_openV2Subtitle, "VideoSvg/ico_more_zimu.svg",
            CGlobalSubtitleData::bOpenV2Subtitle ? QStringLiteral("关闭字幕") : QStringLiteral("开启字幕"));
    SetItem(toolButton_aiSummary, "VideoSvg/ico_more_ai.svg",
            CGlobalSubtitleData::bOpenAISummary ? QStringLiteral("关闭AI总结") : QStringLiteral("AI总结"));
    SetItem(toolButtonAudioSetting, "VideoSvg/audio_settings.svg", QStringLiteral("音频设置"));
    SetItem(toolButtonVideoSetting, "VideoSvg/menu_camera_open2.svg", QStringLiteral("视频设置"));
    SetItem(toolButtonControlAssistant, "VideoSvg/menu_controlassistant.svg", QStringLiteral("会控助手"));
}

int ToolBarMoreWidget::ConnectShareToolMoreMenu(QObject* menu)
{
    if (!menu)
        return 0;
    const std::pair<const char*, std::function<void()>> entries[] = {
        {"sigShareToolMoreMenuClickMeetingSet", [this] { on_toolButtonMeetingSetting_clicked(); }},
        {"sigShareToolMoreMenuClickCheckIn", [this] { OnClickCheckIn(); }},
        {"sigShareToolMoreMenuClickLocalRecord", [this] { on_toolButtonRecord_clicked(); }},
        {"sigShareToolMoreMenuClickSubtitle", [this] { on_toolButtonSubtitles_clicked(); }},
        {"sigShareToolMoreMenuClickAudioSet", [this] { on_toolButtonAudioSetting_clicked(); }},
        {"sigShareToolMoreMenuClickVideoSet", [this] { on_toolButtonVideoSetting_clicked(); }},
        {"sigShareToolMoreMenuClickGroupDiscuss", [this] { on_toolButtonGroupDiscussion_clicked(); }},
        {"sigShareToolMoreMenuClickAssist", [this] { on_toolButtonControlAssistant_clicked(); }},
        {"sigShareToolMoreMenuClickHelp", [this] {
             qDebug() << "更多-请求帮助被点击";
             hide();
             // The row reads "取消帮助" while a request is pending.
             emit QGlobalData::Instance()->sigToolbarClickHelp(QGlobalData::Instance()->m_strHelpRequestId.isEmpty());
         }},
        {"sigShareToolMoreMenuClickV2Subtitle", [this] { emit toolButton_openV2Subtitle->clicked(false); }},
        {"sigShareToolMoreMenuClickAISummary", [this] { emit toolButton_aiSummary->clicked(false); }},
    };
    const QMetaObject* meta = menu->metaObject();
    int connected = 0;
    for (const auto& entry : entries) {
        const int index = meta->indexOfSignal(QByteArray(entry.first).append("()").constData());
        if (index < 0) {
            qDebug() << "[APP]share tool menu has no" << entry.first;
            continue;
        }
        auto* relay = new ShareMenuRelay(entry.second, this);
        const int slot = relay->metaObject()->indexOfSlot("fire()");
        if (QMetaObject::connect(menu, index, relay, slot))
            ++connected;
    }
    return connected;
}

void ToolBarMoreWidget::InitSlotMap()
{
    QGlobalData* hub = QGlobalData::Instance();
    SDKSignal* sdk = SDKSignal::GetInstance();
    connect(hub, &QGlobalData::sigLocalRoleChange, this, [this](int) {
        RefreshLayout();
        // The slide needs the room's tool bar, which the room names
        // "toolBarWidget" and which offers its more button's centre.
        QWidget* room = MeetingController::GetInstance()->GetMeetingRoomWidget();
        QWidget* bar = room ? room->findChild<QWidget*>(QStringLiteral("toolBarWidget")) : nullptr;
        int centre = 0;
        if (bar && QMetaObject::invokeMethod(bar, "GetMoreMenuPos", Q_RETURN_ARG(int, centre))) {
            const QPoint at = bar->parentWidget() ? bar->parentWidget()->mapToGlobal(bar->pos()) : bar->pos();
            SlideTo(PositionOverToolBar(at, centre, size(), CGlobal::Instance().IsWin7()));
        }
    });
    connect(hub, &QGlobalData::sigLocalRoleChange, this, [this](int role) {
        if (role > 1 && CGlobalSubtitleData::bOpenAISummary)
            emit toolButton_aiSummary->clicked(false);
    });
    connect(toolButtonCheckIn, &QToolButton::clicked, this, [this] {
        qDebug() << "[APP]toolButtonCheckIn clicked, m_bStartCheckIn:" << QGlobalData::Instance()->m_bStartCheckIn;
        OnClickCheckIn();
    });
    toolButton_aiSummary->setCheckable(true);
    connect(toolButton_aiSummary, &QToolButton::clicked, this, &ToolBarMoreWidget::OnAISummaryClicked);
    connect(hub, &QGlobalData::sigCloseAISummary, this, &ToolBarMoreWidget::OnCloseAISummary);
    connect(hub, &QGlobalData::sigClickSubtitleItemBtn, this, [this](int type) {
        if (type == 1)
            emit sigMoreBasicMeetingSetting();
    });
    connect(hub, &QGlobalData::sigClickTabMenuItem, this, [this](int tab, int menu) {
        if (menu != 2)
            return;
        if (tab == 0)
            emit toolButton_openV2Subtitle->clicked(false);
        else if (tab == 1)
            emit toolButton_aiSummary->clicked(false);
    });
    connect(hub, &QGlobalData::sigClickSubtitleItemBtn, this, [this](int type) {
        if (type == 0)
            ToggleV2Subtitle();
    });
    connect(toolButton_openV2Subtitle, &QToolButton::clicked, this, [this] {
        m_bUserClickV2Subtitle = true;
        ToggleV2Subtitle();
    });
    connect(sdk, &SDKSignal::sigUpdateSelfTranslateStatus, this, &ToolBarMoreWidget::OnTranslateStatus);
    connect(sdk, &SDKSignal::sigGetAISummaryError, this, &ToolBarMoreWidget::OnAISummaryResult);
    connect(sdk, &SDKSignal::sigLaunchSignIn, this, [this](QString) {
        QGlobalData::Instance()->m_bStartCheckIn = false;
        SetCheckInCaption();
    });
    connect(sdk, &SDKSignal::sigFinishSignIn, this, [this](int ret) {
        qDebug() << "[APP]ToolBarMoreWidget sigFinishSignIn:" << ret;
        if (ret != 0)
            return;
        QGlobalData::Instance()->m_bStartCheckIn = true;
        SetCheckInCaption();
    });
    connect(sdk, &SDKSignal::sigFinishSignInBroadcast, this, [this] {
        QGlobalData::Instance()->m_bStartCheckIn = true;
        SetCheckInCaption();
    });
    for (auto signal : {&QGlobalData::sigToolbarClicked, &QGlobalData::sigMainWndClicked,
                        &QGlobalData::sigExtendWndClicked})
        connect(hub, signal, this, &QWidget::hide);
}

ToolBarMoreWidget::LayoutFacts ToolBarMoreWidget::CurrentFacts()
{
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    LayoutFacts f;
    f.role = LocalRole();
    f.inGroup = signal.IsInGroupDiscussion();
    f.serverCaptions = CGlobalSubtitleData::IsSportV2Subtitle();
    f.translationRight = signal.IsMeetingTranslationRight();
    f.summaryRight = signal.IsMeetingSummaryRight();
    f.creator = signal.IsCreaterSameAccount();
    f.discussCapacity = signal.GetDiscussCapacity();
    f.newSkin = IsNewSkin();
    f.showSubtitle = CGlobal::Instance().IsShowSubTitle();
    f.localStartSignIn = QGlobalData::Instance()->IsLocalStartSignIn();
    if (QWidget* room = MeetingController::GetInstance()->GetMeetingRoomWidget())
        QMetaObject::invokeMethod(room, "IsShowGroupDiscuss", Q_RETURN_ARG(bool, f.roomShowsGroupDiscuss));
    return f;
}

int ToolBarMoreWidget::RefreshLayout()
{
    return RefreshLayout(CurrentFacts());
}

int ToolBarMoreWidget::RefreshLayout(const LayoutFacts& facts)
{
    QGlobalData* hub = QGlobalData::Instance();
    for (QToolButton* item : widget->findChildren<QToolButton*>())
        if (item != toolButtonMeetingSetting)
            item->hide();
    if (facts.localStartSignIn)
        hub->m_bStartCheckIn = false;
    SetCheckInCaption();
    SetItem(toolButton_openV2Subtitle, "VideoSvg/ico_more_zimu.svg",
            CGlobalSubtitleData::bOpenV2Subtitle ? QStringLiteral("关闭字幕") : QStringLiteral("开启字幕"));
    const int height = facts.role < 2 ? LayoutHostItems(facts) : LayoutMemberItems(facts);
    setFixedHeight(height);
    if (m_pShadowFrame) {
        m_pShadowFrame->move(0, 0);
        m_pShadowFrame->setFixedHeight(height);
        widget->setFixedHeight(height);
        widget->setGeometry(0, 0, m_pShadowFrame->width(), m_pShadowFrame->height());
    }
    return height;
}

namespace {
// Stacks the shown items from the top; the height with both margins.
class Stack {
public:
    void Place(QToolButton* item, bool show)
    {
        if (!show)
            return;
        item->show();
        item->move(0, m_offset);
        m_offset += item->height();
    }
    int Height() const { return m_offset + kMargin; }

private:
    int m_offset = kMargin;
};
} // namespace

int ToolBarMoreWidget::LayoutHostItems(const LayoutFacts& f)
{
    Stack stack;
    stack.Place(toolButtonGroupDiscussion, f.discussCapacity > 0);
    stack.Place(toolButtonMeetingSetting, true);
    stack.Place(toolButtonRecord, !f.inGroup);
    stack.Place(toolButtonSubtitles, !f.newSkin && !f.serverCaptions && f.showSubtitle);
    stack.Place(toolButtonCheckIn, !f.inGroup);
    stack.Place(toolButton_openV2Subtitle, !f.inGroup && f.serverCaptions && f.translationRight);
    stack.Place(toolButton_aiSummary, !f.inGroup && f.serverCaptions && f.summaryRight);
    stack.Place(toolButtonAudioSetting, true);
    stack.Place(toolButtonVideoSetting, true);
    stack.Place(toolButtonControlAssistant, f.creator && !f.inGroup);
    return stack.Height();
}

int ToolBarMoreWidget::LayoutMemberItems(const LayoutFacts& f)
{
    Stack stack;
    stack.Place(toolButtonGroupDiscussion, f.roomShowsGroupDiscuss);
    stack.Place(toolButtonMeetingSetting, true);
    const bool adminCheckIn = f.role == 2 && !f.inGroup;
    stack.Place(toolButtonCheckIn, adminCheckIn);
    stack.Place(toolButtonRecord, !f.inGroup);
    stack.Place(toolButtonCheckIn, !adminCheckIn && !f.inGroup && f.localStartSignIn);
    stack.Place(toolButton_openV2Subtitle, !f.inGroup && f.serverCaptions && f.translationRight);
    stack.Place(toolButtonAudioSetting, true);
    stack.Place(toolButtonVideoSetting, true);
    stack.Place(toolButtonControlAssistant, f.creator && !f.inGroup);
    return stack.Height();
}

QPoint ToolBarMoreWidget::PositionOverToolBar(const QPoint& toolBarGlobal, int moreCentre, const QSize& panel,
                                              bool win7)
{
    const int d = win7 ? 0 : 8;
    return QPoint(toolBarGlobal.x() + moreCentre + 16 + d - panel.width() / 2,
                  toolBarGlobal.y() - panel.height() - 4);
}

void ToolBarMoreWidget::SlideTo(const QPoint& target)
{
    auto* animation = new QPropertyAnimation(this, "pos", this);
    animation->setDuration(100);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(pos());
    animation->setEndValue(target);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ToolBarMoreWidget::showEvent(QShowEvent*)
{
    RefreshLayout();
}

void ToolBarMoreWidget::hideEvent(QHideEvent*)
{
    emit sigHideToolbarMoreMenu();
}

void ToolBarMoreWidget::on_toolButtonGroupDiscussion_clicked()
{
    qDebug() << "[APP]on_toolButtonGroupDiscussion_clicked";
    emit sigMoreGroupDiscussion();
    hide();
}

void ToolBarMoreWidget::on_toolButtonMeetingSetting_clicked()
{
    qDebug() << "[APP]on_toolButtonMeetingSetting_clicked";
    hide();
    emit sigMoreBasicMeetingSetting();
}

void ToolBarMoreWidget::on_toolButtonRecord_clicked()
{
    qDebug() << "[APP]on_toolButtonRecord_clicked";
    hide();
    emit sigMoreRecordClicked();
}

void ToolBarMoreWidget::on_toolButtonSubtitles_clicked()
{
    qDebug() << "[APP]on_toolButtonSubtitles_clicked";
    close();
    emit sigMoreSubtitleSettings();
}

void ToolBarMoreWidget::on_toolButtonAudioSetting_clicked()
{
    qDebug() << "[APP]on_toolButtonAudioSetting_clicked";
    hide();
    emit sigMoreAudioSetting();
}

void ToolBarMoreWidget::on_toolButtonVideoSetting_clicked()
{
    qDebug() << "[APP]on_toolButtonVideoSetting_clicked";
    hide();
    emit sigMoreVideoSetting();
}

QUrl ToolBarMoreWidget::BuildAssistantUrl(const QString& page, const QString& token, const QString& customerId,
                                          const QString& subscriberId, const QString& meetingId)
{
    QUrl url(page, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 ||
        url.host().isEmpty())
        return QUrl();
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("accessToken"), QString::fromUtf8(QUrl::toPercentEncoding(token)));
    query.addQueryItem(QStringLiteral("customerId"), QString::fromUtf8(QUrl::toPercentEncoding(customerId)));
    query.addQueryItem(QStringLiteral("subscribeId"), QString::fromUtf8(QUrl::toPercentEncoding(subscriberId)));
    query.addQueryItem(QStringLiteral("control_customer_id"), QString::fromUtf8(QUrl::toPercentEncoding(customerId)));
    query.addQueryItem(QStringLiteral("meetingId"), QString::fromUtf8(QUrl::toPercentEncoding(meetingId)));
    url.setQuery(query);
    return url;
}

void ToolBarMoreWidget::on_toolButtonControlAssistant_clicked()
{
    qDebug() << "[APP]on_toolButtonControlAssistant_clicked";
    hide();
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    const QString page = CKoSignalHelper::GetInstance().GetAssiatantUrl();
    const QUrl url = BuildAssistantUrl(page, QString::fromStdString(account.GetAppToken()),
                                       QString::fromStdString(account.GetLoginUserCustomerID()),
                                       QString::fromStdString(account.GetSubscriberId()),
                                       QString::fromStdString(CGlobal::Instance().m_strACurMeetingID));
    if (url.isEmpty()) {
        qDebug() << "[APP]control assistant: no https page address, nothing opened";
        return;
    }
    QUrlQuery shown(url);
    shown.removeAllQueryItems(QStringLiteral("accessToken"));
    QUrl logged(url);
    logged.setQuery(shown);
    qDebug() << "[APP]control assistant:" << logged.toString();
    QDesktopServices::openUrl(url);
}
