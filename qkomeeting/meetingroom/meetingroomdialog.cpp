// The room window: its widget tree, construction, teardown and what the
// meeting controller asks of it.
#include "meetingroomdialog.h"
#include "roomtoolbar.h"
#include "roomwords.h"
#include "meetingroomdialog_form.h"
#include "meetingroomdialog_links.h"

#include "devicemenus/popmenudevicelist.h"
#include "quality/dlgqosmonitor.h"
#include "videosettingpopwindow.h"
#include "meetingmoresettingsaudiosettingdlg.h"
#include "meetingmoresettingsbasicsettingdlg.h"
#include "meetingmoresettingssubtitlesettingdlg.h"
#include "meetingroommindialog.h"
#include "attendeevideolayout.h"
#include "attendeewidget.h"
#include "chatwidget.h"
#include "mainui/mainuimeetingsharedlg.h"

#include "common/utility.h"
#include "dualscreensource.h"
#include "meetingcontroller.h"
#include "meetingroomcheckin.h"
#include "qglobaldata.h"
#include "roomsmallbuttons.h"
#include "sharedesktopscreenframe.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sharemanager.h>

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QScreen>
#include <QSignalBlocker>
#include <QDebug>

namespace {

template <typename W>
W* Named(QWidget* parent, const char* name)
{
    auto* w = new W(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

QPushButton* NamedButton(QWidget* parent, const char* name, const QString& text, const QRect& geometry)
{
    auto* b = Named<QPushButton>(parent, name);
    b->setText(text);
    b->setGeometry(geometry);
    return b;
}

} // namespace

void MeetingRoomDialog::BuildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("MeetingRoomDialog"));
    resize(1200, 800);
    setMinimumSize(400, 300);
    Form& f = *ui;

    f.verticalLayout_7 = new QVBoxLayout(this);
    f.verticalLayout_7->setObjectName(QStringLiteral("verticalLayout_7"));
    f.verticalLayout_7->setSpacing(0);
    f.verticalLayout_7->setContentsMargins(8, 8, 8, 8);
    f.widgetMeetingRoom = Named<QWidget>(this, "widgetMeetingRoom");
    f.widgetMeetingRoom->setAutoFillBackground(true);
    f.verticalLayout_7->addWidget(f.widgetMeetingRoom);

    auto* grid = new QGridLayout(f.widgetMeetingRoom);
    grid->setObjectName(QStringLiteral("gridLayout_2"));
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    f.verticalLayoutMainAndSidebar = new QVBoxLayout;
    f.verticalLayoutMainAndSidebar->setObjectName(QStringLiteral("verticalLayoutMainAndSidebar"));
    f.verticalLayoutMainAndSidebar->setSpacing(0);
    grid->addLayout(f.verticalLayoutMainAndSidebar, 0, 0);

    f.windowTitleWidget = new WindowTitleWidget(f.widgetMeetingRoom);
    f.windowTitleWidget->setObjectName(QStringLiteral("windowTitleWidget"));
    f.windowTitleWidget->setMinimumSize(844, 35);
    f.labelMeetingNumber = f.windowTitleWidget->findChild<QLabel*>(QStringLiteral("labelMeetingNum"));
    f.verticalLayoutMainAndSidebar->addWidget(f.windowTitleWidget);

    auto* row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(0);
    f.verticalLayoutMainAndSidebar->addLayout(row, 1);
    f.verticalLayout = new QVBoxLayout;
    f.verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    f.verticalLayout->setSpacing(0);
    f.verticalLayout->setSizeConstraint(QLayout::SetMinAndMaxSize);
    row->addLayout(f.verticalLayout, 1);

    f.MeetingRoomDialogFrame = Named<QFrame>(f.widgetMeetingRoom, "MeetingRoomDialogFrame");
    f.MeetingRoomDialogFrame->setAutoFillBackground(true);
    f.MeetingRoomDialogFrame->setFrameShape(QFrame::NoFrame);
    f.MeetingRoomDialogFrame->setFrameShadow(QFrame::Plain);
    f.MeetingRoomDialogFrame->setLineWidth(0);
    auto* frameGrid = new QGridLayout(f.MeetingRoomDialogFrame);
    frameGrid->setObjectName(QStringLiteral("gridLayout_4"));
    frameGrid->setSpacing(0);
    frameGrid->setContentsMargins(0, 0, 0, 0);
    f.widgetAttendeeVideoLayout = Named<AttendeeVideoLayout>(f.MeetingRoomDialogFrame, "widgetAttendeeVideoLayout");
    frameGrid->addWidget(f.widgetAttendeeVideoLayout, 0, 0);
    f.verticalLayout->addWidget(f.MeetingRoomDialogFrame);
    // The bar is no layout item: it is placed along the bottom or floats
    // (`LayoutForShareState`); its row stays free under the video.
    f.toolbarWidget = new ToolBarWidget(this);
    f.toolbarWidget->setObjectName(QStringLiteral("toolbarWidget"));
    f.toolbarWidget->setMinimumSize(0, 76);
    f.toolbarWidget->setMaximumSize(16777215, 76);
    f.verticalLayout->addSpacing(76);

    f.frameAttendeeAndChat = Named<QFrame>(f.widgetMeetingRoom, "frameAttendeeAndChat");
    f.frameAttendeeAndChat->setFrameShape(QFrame::StyledPanel);
    f.frameAttendeeAndChat->setFrameShadow(QFrame::Raised);
    f.frameAttendeeAndChat->setLineWidth(0);
    f.frameAttendeeAndChat->setMinimumSize(319, 0);
    f.frameAttendeeAndChat->setMaximumSize(0, 16777215);
    row->addWidget(f.frameAttendeeAndChat);

    f.titleWidget = Named<QWidget>(f.frameAttendeeAndChat, "titleWidget");
    f.titleWidget->setGeometry(1, 1, 319, 40);
    f.titleWidget->setFixedSize(319, 40);
    f.pushButtonAttendee =
        NamedButton(f.titleWidget, "pushButtonAttendee", Tr("  参会者"), QRect(0, 0, 159, 40));
    f.pushButtonChat = NamedButton(f.titleWidget, "pushButtonChat", Tr("  聊天"), QRect(159, 0, 159, 40));
    for (QPushButton* b : {f.pushButtonAttendee, f.pushButtonChat}) {
        b->setCheckable(true);
        b->setAutoExclusive(true);
        // The drop button (48 px) lies over the open tab's right end: its
        // caption is centred in what is left, so "参会者(n人)" stays whole.
        b->setStyleSheet(QStringLiteral("padding-right:48px;"));
    }
    // It paints its own arrow; a plain button here showed as a blank tab.
    f.pushButtonDrop = Named<WidgetForAttendeeBtnDrop>(f.titleWidget, "pushButtonDrop");
    f.pushButtonDrop->setGeometry(250, 0, 48, 40);
    f.pushButtonDrop->setIconSize(QSize(20, 20));

    f.WidgetAttendeeAndChat = Named<QWidget>(f.frameAttendeeAndChat, "WidgetAttendeeAndChat");
    f.WidgetAttendeeAndChat->setGeometry(2, 42, 315, 701);
    // The panel follows the frame's height below the tab row: a fixed 701 px
    // ran past a smaller room's bottom and hid the chat's send button.
    auto* sideFrame = new QVBoxLayout(f.frameAttendeeAndChat);
    sideFrame->setContentsMargins(2, 42, 2, 2);
    sideFrame->addWidget(f.WidgetAttendeeAndChat);
    auto* side = new QVBoxLayout(f.WidgetAttendeeAndChat);
    side->setObjectName(QStringLiteral("verticalLayout_3"));
    side->setSpacing(0);
    side->setContentsMargins(0, 0, 0, 0);
    f.showTitlewidget = Named<QWidget>(f.WidgetAttendeeAndChat, "showTitlewidget");
    f.showTitlewidget->setMinimumSize(0, 50);
    f.showTitlewidget->setMaximumSize(16777215, 50);
    f.labelTitle = Named<QLabel>(f.showTitlewidget, "labelTitle");
    f.labelTitle->setGeometry(20, 10, 121, 21);
    f.labelTitle->setText(Tr("参会者"));
    f.pushButtonCloseAttendeeAndChat =
        NamedButton(f.showTitlewidget, "pushButtonCloseAttendeeAndChat", QString(), QRect(280, 10, 20, 20));
    f.pushButtonCloseAttendeeAndChat->setFixedSize(20, 20);
    f.pushButtonCloseAttendeeAndChat->setFlat(true);
    side->addWidget(f.showTitlewidget);

    f.stackedWidgetAttendeeAndChat = Named<QStackedWidget>(f.WidgetAttendeeAndChat, "stackedWidgetAttendeeAndChat");
    side->addWidget(f.stackedWidgetAttendeeAndChat);
    QWidget* page = Named<QWidget>(nullptr, "page");
    QWidget* page2 = Named<QWidget>(nullptr, "page_2");
    f.stackedWidgetAttendeeAndChat->addWidget(page);
    f.stackedWidgetAttendeeAndChat->addWidget(page2);

    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setSpacing(0);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    QWidget* selectRow = Named<QWidget>(page, "attendeeSelectWidget");
    selectRow->setMinimumSize(319, 50);
    f.pushButtonAllAttendee =
        NamedButton(selectRow, "pushButtonAllAttendee", Tr("全部(1人)"), QRect(11, 10, 90, 28));
    f.pushButtonNotMute = NamedButton(selectRow, "pushButtonNotMute", Tr("未静音(0人)"), QRect(120, 10, 81, 28));
    f.pushButtonApply = NamedButton(selectRow, "pushButtonApply", Tr("申请(0人)"), QRect(220, 10, 81, 28));
    for (QPushButton* b : {f.pushButtonAllAttendee, f.pushButtonNotMute, f.pushButtonApply})
        b->setFocusPolicy(Qt::NoFocus);
    f.labelDot = Named<QLabel>(selectRow, "labelDot");
    f.labelDot->setGeometry(270, 10, 16, 16);
    f.lineSelAttendee = Named<QFrame>(selectRow, "lineSelAttendee");
    f.lineSelAttendee->setGeometry(40, 40, 41, 16);
    pageLayout->addWidget(selectRow);
    QWidget* searchRow = Named<QWidget>(page, "searchWidget");
    searchRow->setMinimumSize(319, 50);
    f.searchLineEdit = Named<QLineEdit>(searchRow, "searchLineEdit");
    f.searchLineEdit->setGeometry(11, 6, 201, 35);
    f.pushButtonCancelSearch = NamedButton(searchRow, "pushButtonCancelSearch", Tr("取消"), QRect(220, 10, 81, 28));
    f.pushButtonCancelSearch->setFocusPolicy(Qt::NoFocus);
    f.pushButtonCancelSearch->setFlat(true);
    pageLayout->addWidget(searchRow);

    f.stackedWidgetAllAttendee = Named<QStackedWidget>(page, "stackedWidgetAllAttendee");
    f.stackedWidgetAllAttendee->setMinimumSize(319, 0);
    pageLayout->addWidget(f.stackedWidgetAllAttendee);
    const char* pages[] = {"widgetPageAttendee", "widgetPageMicOn", "widgetPageApply"};
    const char* lists[] = {"widgetAttendee", "widgetMicOn", "widgetApply"};
    for (int i = 0; i < 3; ++i) {
        QWidget* p = Named<QWidget>(nullptr, pages[i]);
        p->setMinimumSize(319, 0);
        auto* l = new QVBoxLayout(p);
        l->setSpacing(0);
        l->setContentsMargins(0, 0, 0, 0);
        QWidget* list = nullptr;
        if (i == 0)
            list = f.widgetAttendee = Named<ResizeableWindowWidget>(p, lists[i]);
        else if (i == 1)
            list = f.widgetMicOn = Named<ResizeableWindowWidget>(p, lists[i]);
        else
            list = f.widgetApply = Named<ResizeableWindowWidget>(p, lists[i]);
        list->setMinimumSize(319, 0);
        list->setStyleSheet(QStringLiteral("background: transparent;border:none;"));
        l->addWidget(list);
        f.stackedWidgetAllAttendee->addWidget(p);
    }
    f.stackedWidgetAllAttendee->setCurrentIndex(1);

    auto* chatLayout = new QVBoxLayout(page2);
    chatLayout->setSpacing(0);
    chatLayout->setContentsMargins(0, 0, 0, 0);
    f.chatWidget = Named<QWidget>(page2, "chatWidget");
    f.chatWidget->setStyleSheet(QStringLiteral("background: transparent;\nborder:none;"));
    chatLayout->addWidget(f.chatWidget);
    f.stackedWidgetAttendeeAndChat->setCurrentIndex(0);
    setWindowTitle(QStringLiteral("Form"));
}

MeetingRoomDialog::MeetingRoomDialog(QWidget* parent, RoomSurroundings surroundings)
    : QDialog(parent),
      m_board(*this, surroundings.board,
              {[this] { return m_identity.MeetingId(); },
               [this] {
                   const ShareDesktopScreenFrame* frame = m_sharing ? m_sharing->Share().Frame() : nullptr;
                   return frame ? frame->height() : 0;
               },
               [this] {
                   if (m_sharing)
                       m_sharing->Annotation().StartKeepingPos();
               },
               [this] {
                   if (m_sharing)
                       m_sharing->Protection().StopWatermarkTimer();
               }}),
      ui(new Form)
{
    BuildForm();
    SetThemeStyleSheet(ui->widgetMeetingRoom, QStringLiteral(":/qss/meetingroomdlg.qss"));
    if (!IsNewSkin())
        ui->frameAttendeeAndChat->setStyleSheet(
            QStringLiteral("#frameAttendeeAndChat{border-bottom-right-radius:4px;border:none;}"));
    connect(QGlobalData::Instance(), &QGlobalData::sigWBShowForJoinMeeting, &m_board,
            &RoomBoardBridge::OnShowForJoin);
    connect(QGlobalData::Instance(), &QGlobalData::sigWBInitFailedRetry, &m_board,
            &RoomBoardBridge::OnInitFailedRetry, Qt::QueuedConnection);
    m_board.InitDisplaySnapshot();

    qInfo() << "[APP]MeetingRoomDialog::MeetingRoomDialog";
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint | Qt::WindowFullscreenButtonHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    setWindowTitle(CGlobal::Instance().GetAppName());
    setWindowIcon(QIcon(QStringLiteral(":/QKoMeeting.ico")));
    // A share flag left by an earlier meeting does not carry into this one.
    QGlobalData::Instance()->SetMySelfShare(false);
    // Without parent; its device buttons mirror the local microphone and camera.
    auto* minDialog = new MeetingRoomMinDialog();
    minDialog->SetMeetingRoom(this);
    minDialog->hide();
    // The bar's tips stand clear of the tiles.
    AttendeeVideoLayout* tilesArea = ui->widgetAttendeeVideoLayout;
    m_toolBar = std::make_unique<RoomToolBar>(ui->toolbarWidget, [tilesArea] { return tilesArea->TileRects(); });
    m_frame = new RoomFrame(this, ui->verticalLayout_7, ui->verticalLayout, ui->widgetAttendeeVideoLayout, minDialog,
                            {std::make_unique<FrameLink>(*this),
                             std::make_unique<LayoutDialogsLink>(*this), std::make_unique<MoreMenusLink>(*this)},
                            surroundings.displays);
    m_frame->CreateGeometry({ui->windowTitleWidget, ui->toolbarWidget, ui->verticalLayoutMainAndSidebar,
                             ui->widgetMeetingRoom, ui->MeetingRoomDialogFrame, ui->frameAttendeeAndChat,
                             ui->WidgetAttendeeAndChat, ui->widgetAttendeeVideoLayout},
                            std::make_unique<GeometryLink>(*this));
    m_frame->CreatePointer({ui->windowTitleWidget, {&m_toolBar->Place(), &m_toolBar->Tips(), &m_toolBar->Panels()},
                            ui->MeetingRoomDialogFrame,
                            ui->widgetAttendeeVideoLayout, ui->WidgetAttendeeAndChat, ui->searchLineEdit},
                           std::make_unique<PointerLink>(*this));

    ui->frameAttendeeAndChat->hide();
    // The request tab's red dot sits on the tab's top-right corner.
    QLabel* dot = ui->labelDot;
    dot->hide();
    dot->setPixmap(QPixmap(QStringLiteral(":Image/mnuBottom/reddot.svg")));
    dot->setScaledContents(true);
    dot->setParent(ui->pushButtonApply);
    dot->setGeometry(ui->pushButtonApply->width() - 14, 0, 14, 14);

    m_asks = new RoomAsks(this,
                          {std::make_unique<HandsLink>(*this), std::make_unique<RequestsLink>(*this),
                           std::make_unique<HostActionsLink>(*this)},
                          {ui->widgetApply, ui->labelDot, ui->pushButtonApply});
    m_announce = new RoomAnnouncements(this, std::make_unique<NoticesLink>(*this), std::make_unique<ToastsLink>(*this));
    m_media = new RoomMedia(this, std::make_unique<RecordingLink>(*this), std::make_unique<SettingsLink>(*this),
                            std::make_unique<SpeakersLink>(*this), surroundings.permissionBoxDelayMs,
                            std::move(surroundings.clock));
    m_media->CreateEngineParts({std::make_unique<RtcErrorsLink>(*this), std::make_unique<StreamsLink>(*this),
                                std::make_unique<LocalCameraLink>(*this), std::make_unique<MemberSwitchesLink>(*this)});
    m_passage = new RoomPassage(this, std::make_unique<PassageLink>(*this), std::make_unique<JoinLink>(*this),
                                std::make_unique<LeaveLink>(*this), surroundings.rtcExitTimeoutMs);
    // Before the first layout: it places the caption column.
    m_captions = new RoomCaptions(this, std::make_unique<CaptionsLink>(*this),
                                  {ui->frameAttendeeAndChat, ui->WidgetAttendeeAndChat, ui->widgetMeetingRoom});
    // Before the people area: it keeps the area's name dialog above a share.
    m_sharing = new RoomSharing(this, {std::make_unique<ShareLink>(*this), std::make_unique<ShareBarsLink>(*this),
                                       std::make_unique<AnnotationLink>(*this), m_media->Recording(),
                                       std::make_unique<SharingLink>(*this), std::make_unique<OtherSharesLink>(*this),
                                       *m_captions},
                                 surroundings.share, surroundings.protectionDelayMs);
    m_peopleArea = new RoomPeopleArea(this, {std::make_unique<AttendeePanelLink>(*this),
                                             std::make_unique<SidePanelsLink>(*this),
                                             std::make_unique<InviteLink>(*this), *m_sharing,
                                             std::make_unique<RolesLink>(*this), std::make_unique<RosterLink>(*this)},
                                      surroundings.renameAnswerMs);

    ui->pushButtonCloseAttendeeAndChat->move(484, 20);
    ui->lineSelAttendee->setFrameShape(QFrame::Panel);
    ui->lineSelAttendee->setLineWidth(0);
    ui->lineSelAttendee->setFixedSize(20, 2);

    CGlobal::Instance().m_bOpenSubtitles = false;

    ui->searchLineEdit->addAction(QIcon(QStringLiteral(":/Image/sousuo_2x.png")), QLineEdit::LeadingPosition);
    ui->searchLineEdit->setAttribute(Qt::WA_MacShowFocusRect, false);
    ui->searchLineEdit->setPlaceholderText(Tr("搜索"));
    ui->searchLineEdit->setContextMenuPolicy(Qt::NoContextMenu);

    // Only the room's own widgets: an application-wide filter would change
    // the cursor over every other window of the client too.
    for (QWidget* w : std::initializer_list<QWidget*>{ui->toolbarWidget, ui->chatWidget, ui->widgetAttendee, ui->windowTitleWidget,
                       ui->widgetAttendeeVideoLayout, ui->WidgetAttendeeAndChat,
                       static_cast<QWidget*>(ui->MeetingRoomDialogFrame), ui->widgetMeetingRoom})
        w->installEventFilter(this);
    for (QWidget* w : std::initializer_list<QWidget*>{ui->toolbarWidget, ui->chatWidget, ui->windowTitleWidget, ui->widgetAttendeeVideoLayout,
                       ui->widgetMeetingRoom})
        w->setMouseTracking(true);
    installEventFilter(this);

    ui->showTitlewidget->hide();
    ui->pushButtonAttendee->setCheckable(true);
    ui->pushButtonChat->setCheckable(true);
    connect(ui->pushButtonAttendee, &QPushButton::clicked, this, [this] { slotAttendeeAndChatTabBtnClick(0); });
    connect(ui->pushButtonChat, &QPushButton::clicked, this, [this] { slotAttendeeAndChatTabBtnClick(1); });

    // The attendee pages, and the side panel's tabs, docked or floating, and its lock marks.
    m_peopleArea->CreateSidePanels(
        {ui->widgetAttendee, ui->widgetMicOn, ui->stackedWidgetAllAttendee, ui->pushButtonAllAttendee,
         ui->pushButtonNotMute, ui->pushButtonApply, ui->lineSelAttendee, ui->searchLineEdit, ui->labelTitle,
         ui->showTitlewidget, ui->pushButtonAttendee,
         ui->WidgetAttendeeAndChat->findChild<QWidget*>(QStringLiteral("attendeeSelectWidget")), ui->labelDot},
        {this, ui->MeetingRoomDialogFrame, ui->frameAttendeeAndChat, ui->titleWidget, ui->pushButtonAttendee,
         ui->pushButtonChat, ui->pushButtonDrop, ui->WidgetAttendeeAndChat, ui->showTitlewidget, ui->labelTitle,
         ui->pushButtonCloseAttendeeAndChat, ui->stackedWidgetAttendeeAndChat, ui->stackedWidgetAllAttendee,
         ui->pushButtonAllAttendee, ui->pushButtonNotMute, ui->pushButtonApply, ui->labelDot,
         ui->WidgetAttendeeAndChat->findChild<QWidget*>(QStringLiteral("attendeeSelectWidget"))});

    qInfo() << "[APP] rcMain:" << (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                                      : QRect())
            << "[APP] rcRoom:" << rect();
    m_frame->Geometry().FitToScreen();


    m_media->CreateDeviceControls(std::make_unique<DevicesLink>(*this), std::make_unique<AvTogglesLink>(*this),
                                  surroundings.devices);
    m_peopleArea->CreatePanels(ui->chatWidget);
    for (AttendeeWidget* list : m_peopleArea->Attendees().Lists()) {
        connect(list, &AttendeeWidget::sigMuteAll, this, &MeetingRoomDialog::attendeeMuteAll);
        connect(list, &AttendeeWidget::sigCancelMuteAll, this, &MeetingRoomDialog::attendeeCancelMuteAll);
        connect(list, &AttendeeWidget::sigApplySpeech, this, &MeetingRoomDialog::attendeeApplySpeech);
    }
    connect(ui->pushButtonDrop, &QPushButton::clicked, this, &MeetingRoomDialog::on_pushButtonDrop_clicked);
    connect(ui->pushButtonCloseAttendeeAndChat, &QPushButton::clicked, this,
            &MeetingRoomDialog::on_pushButtonCloseAttendeeAndChat_clicked);
    connect(ui->pushButtonCancelSearch, &QPushButton::clicked, this,
            &MeetingRoomDialog::on_pushButtonCancelSearch_clicked);
    // Before the signal map: it listens for sign-ins with the tag made.
    MeetingController::GetCheckInDialog()->SetOwner(this);
    m_checkIn = new RoomCheckIn(ui->widgetAttendeeVideoLayout, std::make_unique<CheckInLink>(*this));
    InitSDKSlotMap();
    // The groups' window and the room's clocks (the meeting tick starts at once).
    m_groups = new RoomGroups(this, std::make_unique<GroupsLink>(*this));
    InitSideWidgets();
    InitToolBarSlotMap();
    ui->widgetAttendeeVideoLayout->InitGL();
    AttendeeVideoLayout* video = ui->widgetAttendeeVideoLayout;
    // The invite tip follows the tiles once the module has laid them out
    // for a new video area.
    connect(video, &AttendeeVideoLayout::sigVideoLayoutResize, ui->toolbarWidget, &ToolBarWidget::FollowTipKeepOut,
            Qt::QueuedConnection);
    m_videoAreaWatch = std::make_unique<RoomVideoAreaWatch>(
        this, video,
        RoomVideoAreaWatch::Strip{[video](const QPoint& global) { video->HoverSubtitleArea(global); },
                                  [video](const QPoint& global) { return video->PressSubtitleArea(global); }});
    m_repaints = new RoomRepaintChain(this, kExtendRepaintMs);
}

MeetingRoomDialog::~MeetingRoomDialog()
{
    // Application-wide: it must not reach the room once it is going.
    m_videoAreaWatch.reset();
    m_board.ReleaseDisplaySnapshot();
    RoomDisplayMoves::ForgetRoomScreen();
    m_peopleArea->People().Clear();
    m_groups->Clock().StopMeetingTick();
    // Children emit while they go (hiding, losing focus); by then the room
    // is no longer a room, so their signals stop reaching it first.
    for (QObject* child : std::initializer_list<QObject*>{ui->toolbarWidget, ui->windowTitleWidget})
        if (child)
            disconnect(child, nullptr, this, nullptr);
    m_media->Devices().Detach();
    DeleteChildWindows();
    DeleteShareWindows();
    delete ui;
    ui = nullptr;
    m_sharing->Protection().StopWatermarkTimer();
}

void MeetingRoomDialog::DeleteChildWindows()
{
    m_frame->DeleteMinDialog();
    // Attached above a share these are no children of the room any more.
    m_media->Settings().DeletePages();
    // The sign-in window was given to this room; it goes before the form
    // its signals reach, and the next meeting makes a new one.
    MeetingController::ReleaseCheckInDialog();
    ReleaseVideoSettingPop();
}

// The destructor's later step for the share windows: the invitation
// dialog, which may hang above a share; the share-source picker and the
// annotation-rights dialog stay children and go with the room.
void MeetingRoomDialog::DeleteShareWindows()
{
    m_peopleArea->Invite().DeleteDialog();
}

void MeetingRoomDialog::RegisterMeetingRoomFactory(MeetingController* controller, RoomSurroundings surroundings)
{
    controller->SetMeetingRoomFactory(
        [surroundings]() -> IMeetingRoom* { return new MeetingRoomDialog(nullptr, surroundings); });
}

void MeetingRoomDialog::closeEvent(QCloseEvent* event)
{
    // Only the controller removes the room (by deleting it).
    event->ignore();
}

void MeetingRoomDialog::InitRoom(const stMsgContent& joined, bool dualScreen)
{
    m_passage->Join().InitRoom(joined, dualScreen);
}

void MeetingRoomDialog::OnModifyMeetingTheme(const stMsgContent& record)
{
    m_passage->Join().ChangeTheme(record.new_theme);
}
// Recognition runs with the caption settings' languages.
void MeetingRoomDialog::InitSpeechRecognize(int language)
{
    m_media->Settings().InitSpeechRecognize(language);
}

void MeetingRoomDialog::StopSpeechRecognize()
{
    m_media->Settings().StopSpeechRecognize();
}
