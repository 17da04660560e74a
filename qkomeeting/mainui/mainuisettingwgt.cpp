/*
 * Builds the settings window and the items of its navigation column, and keeps item, page and
 * stored index in step. A press or a call to selectItem makes an item mark itself and emit its
 * index; mySlotWhichItemSelect then clears the former item, records the index and raises the
 * matching page. User info updates and each show rerun updateNavLayout, which decides whether the
 * captions item is visible. Upgrade messages end in SetNewVersion, which sets the red dot and
 * picks one of two About pages for the next selection. The constructor needs its order: items,
 * connections, pages, then the first selection.
 */
#include "mainuisettingwgt.h"

#include "ckosignallistener.h"
#include "common/utility.h"
#include "labelforimage.h"
#include "mainui_nonforcedupgradedlg.h"
#include "mainui_setting_audiowgt.h"
#include "mainui_setting_meetingroomwgt.h"
#include "mainuisettingaboutfrm.h"
#include "mainuisettingfeedbackwgt.h"
#include "mainuisettinggeneralfrm.h"
#include "mainuisettingresources.h"
#include "mainuisettingstoragewgt.h"
#include "mainuisettingvideowgt.h"
#include "mainuisubtitle.h"
#include "qglobaldata.h"

#include <komeetingdll/globalsubtitledata.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// One row of the navigation column: the untranslated caption and the resource path of its icon.
// Bare pointers are enough because both refer to string literals, which last for the whole run.
struct NavEntry {
    const char* text;
    const char* icon;
};
// The position in this table is the item's index everywhere else: in the constants below, in the
// switch of mySlotWhichItemSelect and in m_items. Moving a row means changing all of them.
// QT_TRANSLATE_NOOP only marks the text for the translation tools; the lookup happens later
// through tr, whose context is the class name, so the context string here must stay equal to it.
const NavEntry kNav[] = {
    {QT_TRANSLATE_NOOP("NavBar_SettingWgt", "通用"), ":/Image/login/BtnSettingGengral_3x.png"},
    {QT_TRANSLATE_NOOP("NavBar_SettingWgt", "会议室"), ":/Image/login/BtnSettingMeeting_3x.png"},
    {QT_TRANSLATE_NOOP("NavBar_SettingWgt", "音频"), ":/Image/login/BtnSettingAudio_3x.png"},
    {QT_TRANSLATE_NOOP("NavBar_SettingWgt", "视频"), ":/Image/login/BtnSettingVideo_3x.png"},
    {QT_TRANSLATE_NOOP("NavBar_SettingWgt", "字幕"), ":/Image/MainSettings/btn_zimu_set.svg"},
    {QT_TRANSLATE_NOOP("NavBar_SettingWgt", "存储"), ":/Image/login/BtnSettingStore_3x.png"},
    {QT_TRANSLATE_NOOP("NavBar_SettingWgt", "关于"), ":/Image/login/BtnSettingAbout_3x.png"},
    {QT_TRANSLATE_NOOP("NavBar_SettingWgt", "问题反馈"), ":/Image/login/BtnSettingFeedback_3x.png"},
};
// Must equal the number of rows in kNav, since it bounds the table lookup and the loops that fill
// and place the items.
constexpr int kNavCount = 8;
// Items below this index have fixed places; those above it move up one step when the captions item
// is hidden.
constexpr int kCaptions = 4;
constexpr int kAbout = 6;
constexpr int kFeedback = 7;

} // namespace

// ---- navigation item ----------------------------------------------------------------

NavBar_SettingWgt::NavBar_SettingWgt(QWidget* parent, int index) : QWidget(parent), m_index(index)
{
    InitSettingResources();
    setObjectName(QStringLiteral("NavBar_SettingWgt"));
    setWindowTitle(QStringLiteral("Form"));
    resize(185, 42);
    setMinimumSize(185, 42);
    backFrame = new QFrame(this);
    backFrame->setObjectName(QStringLiteral("backFrame"));
    backFrame->setGeometry(0, 0, 185, 42);
    backFrame->setFrameShape(QFrame::StyledPanel);
    backFrame->setFrameShadow(QFrame::Raised);
    backFrame->setLineWidth(0);
    icon = new LabelForImage(backFrame);
    icon->setObjectName(QStringLiteral("icon"));
    icon->setGeometry(21, 10, 22, 22);
    icon->setFixedSize(22, 22);
    line = new QFrame(backFrame);
    line->setObjectName(QStringLiteral("line"));
    line->setGeometry(180, 0, 5, 42);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    text = new QLabel(QStringLiteral("111"), backFrame);
    text->setObjectName(QStringLiteral("text"));
    text->setGeometry(55, 11, 121, 20);
    text->setMinimumSize(64, 20);
    text->setMaximumHeight(20);

    SetThemeStyleSheet(this, QStringLiteral(":/qss/NavBar_SettingWgt.qss"));
    line->setStyleSheet(QStringLiteral("background-color: rgb(89, 152, 255);border: none;"));
    text->setStyleSheet(QStringLiteral("font-size:14px;font-family: Microsoft YaHei;color:#2B2F37"));
    // An index outside 0 to 7 falls back to the first row, so the reference is valid and an icon
    // is still loaded. The caption is set only for a valid index; with 9, the label keeps its
    // initial text.
    const NavEntry& entry = kNav[index >= 0 && index < kNavCount ? index : 0];
    icon->SetImageFile(QLatin1String(entry.icon));
    if (index >= 0 && index < kNavCount)
        text->setText(tr(entry.text));
    line->hide();
    text->setFixedWidth(70);
}

NavBar_SettingWgt::~NavBar_SettingWgt() = default;

QString NavBar_SettingWgt::Text() const
{
    return text->text();
}

void NavBar_SettingWgt::selectItem()
{
    // An item that is already selected stays silent, so pressing the current item neither emits
    // again nor reruns the page switch.
    if (m_bSelected)
        return;
    m_bSelected = true;
    line->show();
    SetCssProperty(backFrame, QStringLiteral("selected"));
    // The window's slot runs to its end inside this emit, so the former item has lost its mark and
    // the new page is up when the call returns.
    emit mySigSelected(uint(m_index));
    showRedDot(m_bRedDot);
}

void NavBar_SettingWgt::mySlotSelected(uint index)
{
    // Compares by index so that one broadcast can go to several items: on 3, item 3 keeps its mark
    // while a selected item 0 drops it.
    if (int(index) != m_index && m_bSelected)
        selectOther();
}

void NavBar_SettingWgt::selectOther()
{
    // Clears the mark without emitting, which lets the window call this from within the selection
    // slot without starting another round. The red dot is left as it is.
    m_bSelected = false;
    ClearCssProperty(backFrame);
    line->hide();
}

void NavBar_SettingWgt::showRedDot(bool show)
{
    if (show)
        SetCssProperty(text, QStringLiteral("dot"));
    else
        ClearCssProperty(text);
    m_bRedDot = show;
}

void NavBar_SettingWgt::mousePressEvent(QMouseEvent* event)
{
    // Selection happens on the press, for whichever mouse button, and not on the release.
    selectItem();
    QWidget::mousePressEvent(event);
}

void NavBar_SettingWgt::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
}

// ---- settings window --------------------------------------------------------------------

MainUISettingWgt::MainUISettingWgt(QWidget* parent) : QWidget(parent)
{
    InitSettingResources();
    SetThemeStyleSheet(this, QStringLiteral(":/qss/mainuisettingwgt.qss"));
    setObjectName(QStringLiteral("MainUISettingWgt"));
    setWindowTitle(QStringLiteral("Form"));
    resize(860, 602);
    QFont f(QStringLiteral("Microsoft YaHei"));
    f.setPixelSize(14);
    setFont(f);
    auto* horizontal = new QHBoxLayout(this);
    horizontal->setSpacing(0);
    horizontal->setContentsMargins(0, 0, 0, 0);
    auto* left = new QVBoxLayout();
    left->setSpacing(0);
    auto* right = new QVBoxLayout();
    right->setSpacing(0);
    horizontal->addLayout(left);
    horizontal->addLayout(right);
    leftFrame = new QFrame(this);
    leftFrame->setObjectName(QStringLiteral("leftFrame"));
    leftFrame->setFixedSize(184, 600);
    leftFrame->setFrameShape(QFrame::StyledPanel);
    leftFrame->setFrameShadow(QFrame::Raised);
    left->addWidget(leftFrame);
    auto* top = new QWidget(leftFrame);
    top->setObjectName(QStringLiteral("widget_3"));
    top->setGeometry(0, 0, 182, 40);
    top->setFixedHeight(40);
    settingHeaderWidget = new QWidget(this);
    settingHeaderWidget->setObjectName(QStringLiteral("settingHeaderWidget"));
    settingHeaderWidget->setFixedSize(672, 28);
    auto* minButton = new QPushButton(settingHeaderWidget);
    minButton->setObjectName(QStringLiteral("pushButtonMin"));
    minButton->setGeometry(616, 12, 16, 16);
    auto* closeButton = new QPushButton(settingHeaderWidget);
    closeButton->setObjectName(QStringLiteral("pushButtonClose"));
    closeButton->setGeometry(644, 12, 16, 16);
    right->addWidget(settingHeaderWidget);
    subNavContentStackedWidget = new QStackedWidget(this);
    subNavContentStackedWidget->setObjectName(QStringLiteral("subNavContentStackedWidget"));
    for (const char* name : {"page", "page_2"}) {
        auto* empty = new QWidget(subNavContentStackedWidget);
        empty->setObjectName(QLatin1String(name));
        subNavContentStackedWidget->addWidget(empty);
    }
    subNavContentStackedWidget->setCurrentIndex(1);
    right->addWidget(subNavContentStackedWidget, 1);
    connect(minButton, &QPushButton::clicked, this, &MainUISettingWgt::on_pushButtonMin_clicked);
    connect(closeButton, &QPushButton::clicked, this, &MainUISettingWgt::on_pushButtonClose_clicked);

    // Qt::Dialog makes this a window of its own even with a parent. Being frameless it has no
    // title bar, so the minimise and close buttons in the header take that role.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < kNavCount; ++i)
        m_items.append(new NavBar_SettingWgt(leftFrame, i));
    // Runs while the items are still unconnected and m_iCurrent is 0, so it only places them and
    // cannot start a page switch while the page pointers are null.
    updateNavLayout();
    for (NavBar_SettingWgt* item : m_items)
        connect(item, &NavBar_SettingWgt::mySigSelected, this, &MainUISettingWgt::mySlotWhichItemSelect);

    m_pGeneral = new MainUISettingGeneralFrm(this);
    m_pAudio = new MainUi_Setting_AudioWgt(this);
    m_pStorage = new MainUISettingStorageWgt(this);
    m_pMeeting = new MainUi_Setting_MeetingRoomWgt(this, 1);
    m_pVideo = new MainUISettingVideoWgt(this);
    m_pAbout = new MainUISettingAboutFrm(this);
    m_pAbout2 = new MainUISettingAbout2Wgt(this);
    m_pAbout2->setWindowFlags(Qt::Widget);
    m_pFeedback = new MainUISettingFeedbackWgt(this);
    // The captions page takes the header's height, 28 here, and moves its rows up by that much.
    m_pSubtitle = new MainUiSubtitle(settingHeaderWidget->height(), this);
    m_pCurAbout = m_pAbout;
    // The stack already holds two empty pages, and this order differs from the navigation order,
    // so a stack position is not an item index: video is item 3 but sits at position 6. Pages are
    // therefore raised by pointer.
    for (QWidget* page : {static_cast<QWidget*>(m_pGeneral), static_cast<QWidget*>(m_pMeeting),
                          static_cast<QWidget*>(m_pStorage), static_cast<QWidget*>(m_pSubtitle),
                          static_cast<QWidget*>(m_pVideo), static_cast<QWidget*>(m_pAudio),
                          static_cast<QWidget*>(m_pAbout), static_cast<QWidget*>(m_pAbout2),
                          static_cast<QWidget*>(m_pFeedback)})
        subNavContentStackedWidget->addWidget(page);
    right->setAlignment(subNavContentStackedWidget, Qt::AlignTop);

    // Has to wait until the pages exist: the slot runs at once and uses m_pFeedback before
    // anything else. Index 0 equals the initial m_iCurrent, so no item is deselected on this first
    // pass.
    m_items[0]->selectItem();
    subNavContentStackedWidget->setCurrentWidget(m_pGeneral);

    connect(m_pAbout, &MainUISettingAboutFrm::showGrayWindow, this, &MainUISettingWgt::showGrayWindow);
    connect(m_pAbout, &MainUISettingAboutFrm::hideGrayWindow, this, &MainUISettingWgt::hideGrayWindow);
    connect(m_pAbout2, &MainUISettingAbout2Wgt::showGrayWindow, this, &MainUISettingWgt::showGrayWindow);
    connect(m_pAbout2, &MainUISettingAbout2Wgt::hideGrayWindow, this, &MainUISettingWgt::hideGrayWindow);
    connect(m_pMeeting, &MainUi_Setting_MeetingRoomWgt::showGrayWindow, this, &MainUISettingWgt::showGrayWindow);
    connect(m_pMeeting, &MainUi_Setting_MeetingRoomWgt::hideGrayWindow, this, &MainUISettingWgt::hideGrayWindow);
    connect(CKoSignalListener::GetInstance(), &CKoSignalListener::PostMsg, this, &MainUISettingWgt::onSysUpdateEvent);
    leftFrame->setStyleSheet(QStringLiteral("border:0px;"));
    // Passing this as the context object ends the connection when the window is destroyed, so the
    // lambda cannot run on a dead window.
    connect(QGlobalData::Instance(), &QGlobalData::sigSignalUpdateUserInfo, this, [this] { updateNavLayout(); });
}

MainUISettingWgt::~MainUISettingWgt() = default;

QWidget* MainUISettingWgt::CurrentPage() const
{
    return subNavContentStackedWidget->currentWidget();
}

void MainUISettingWgt::updateNavLayout()
{
    // The captions item needs both a private login and the translation right. Items start at y 40
    // in steps of 51, so the first four stand at 40, 91, 142 and 193. With captions at 244,
    // storage, about and feedback follow at 295, 346 and 397; without it they close the gap at
    // 244, 295 and 346.
    const bool captions = CKoAccountHelper::GetInstance().IsPrivateLoginUser() && CGlobalSubtitleData::bSelfTranslateRight;
    int y = 40;
    for (int i = 0; i < kCaptions; ++i, y += 51)
        m_items[i]->move(0, y);
    if (captions) {
        m_items[kCaptions]->move(0, y);
        m_items[kCaptions]->show();
        y += 51;
    } else {
        m_items[kCaptions]->hide();
        // The item being hidden may be the current one, which would leave its page up with no
        // visible item. Selecting General goes through the normal signal path, so mark, index and
        // page change together.
        if (m_iCurrent == kCaptions)
            m_items[0]->selectItem();
    }
    for (int i = kCaptions + 1; i < kNavCount; ++i, y += 51)
        m_items[i]->move(0, y);
}

void MainUISettingWgt::mySlotWhichItemSelect(uint index)
{
    m_pFeedback->clearEditFocus();
    if (int(index) != m_iCurrent) {
        // The old index is needed here, so this precedes the assignment; afterwards m_iCurrent
        // names the new item, whose mark selectItem has just set.
        m_items[m_iCurrent]->selectOther();
        m_iCurrent = int(index);
    }
    switch (m_iCurrent) {
    case 1:
        // The request is made only for a logged-on user, but the page is raised either way.
        if (CKoAccountHelper::GetInstance().IsUserLogon())
            CKoSignalHelper::GetInstance().GetSignalUserInfoByCustomerID();
        subNavContentStackedWidget->setCurrentWidget(m_pMeeting);
        break;
    case 2: subNavContentStackedWidget->setCurrentWidget(m_pAudio); break;
    case 3: subNavContentStackedWidget->setCurrentWidget(m_pVideo); break;
    case 4: subNavContentStackedWidget->setCurrentWidget(m_pSubtitle); break;
    case 5: subNavContentStackedWidget->setCurrentWidget(m_pStorage); break;
    case kAbout: {
        // The pointer is copied so that the delayed repaint reaches the page raised here, even if
        // SetNewVersion changes m_pCurAbout within the 10 ms. With this as its context, the timer
        // call is dropped if the window is gone.
        QWidget* about = m_pCurAbout;
        subNavContentStackedWidget->setCurrentWidget(about);
        QTimer::singleShot(10, this, [about] { about->update(); });
        break;
    }
    case kFeedback:
        subNavContentStackedWidget->setCurrentWidget(m_pFeedback);
        m_pFeedback->clearEditText();
        QTimer::singleShot(10, this, [this] { m_pFeedback->update(); });
        break;
    default: subNavContentStackedWidget->setCurrentWidget(m_pGeneral); break;
    }
}

void MainUISettingWgt::SetNewVersion(bool known)
{
    m_bNewVersion = known;
    // Only chooses the About page for the next selection of that item; the stack is not touched
    // here. The dot is set from the same flag, so the two agree.
    m_pCurAbout = known ? static_cast<QWidget*>(m_pAbout2) : static_cast<QWidget*>(m_pAbout);
    m_items[kAbout]->showRedDot(known);
}

void MainUISettingWgt::onSysUpdateEvent(KoMsgPayload payload)
{
    // The slot is connected to a general message signal, so everything except the upgrade reply is
    // ignored and leaves the known state unchanged.
    if (payload.msg() != WM_GETUPGRADEINFO_SUCCESS)
        return;
    std::string version, description;
    int flag = -1;
    bool fromSetting = false;
    CKoAccountHelper::GetInstance().GetUpdateInfomation(version, description, flag, fromSetting);
    CKoRTCHelper::GetInstance().WriteLog("latest Version:" + version + ",desc:" + description +
                                         ",updateFlag:" + std::to_string(flag) +
                                         ",FromSettingFlag:" + (fromSetting ? "1" : "0"));
    // A version counts as new when the flag is non-zero and the version differs from the skipped
    // one. The test is plain inequality, not an ordering: with flag 1 and version 2.0, the dot
    // shows if 1.9 was skipped and stays off if 2.0 was.
    SetNewVersion(flag != 0 && QString::fromStdString(version) != mainui_NonForcedUpgradeDlg::GetSkipVersion());
}

void MainUISettingWgt::myNewVersionNotifySlot(bool hasNewVersion)
{
    // Takes the caller's answer as it is; the skipped version is not consulted on this path.
    SetNewVersion(hasNewVersion);
}

void MainUISettingWgt::resetToGeneral()
{
    // Follows the same path as a press on the item, and does nothing when General is already
    // selected.
    m_items[0]->selectItem();
}

void MainUISettingWgt::myReverseNormalSlot()
{
    qDebug() << "MainUI Setting Reverse Normal Slot";
}

void MainUISettingWgt::myMinSlot()
{
    qDebug() << "MainUISettingWgt minized;";
    emit mySig_Min();
}

void MainUISettingWgt::myCloseSlot()
{
    qDebug() << "MainUISettingWgt Close;";
    emit mySig_Close();
}

void MainUISettingWgt::on_pushButtonMin_clicked()
{
    qDebug() << "MainUISettingWgt minized button clicked;";
    emit mySig_Min();
}

void MainUISettingWgt::on_pushButtonClose_clicked()
{
    qDebug() << "MainUISettingWgt Close Button Clicked;";
    // Saves before the signal, so pending caption settings are stored before any receiver reacts
    // to the close. Hiding the page later calls the same save, which then finds nothing changed.
    // The window does not hide itself here; that is left to the receiver.
    m_pSubtitle->SaveConfigIfChanged();
    emit mySig_Close();
}

void MainUISettingWgt::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Login state and translation right may have changed while the window was hidden, so the
    // captions item is judged again on every show.
    updateNavLayout();
}

void MainUISettingWgt::hideEvent(QHideEvent* event)
{
    // The flag is asked for at each hide and not stored, since it depends on the meeting's state
    // at that moment. The call is made whichever page is showing.
    CKoRTCHelper::GetInstance().StopLocalPreviewEx(MainUISettingVideoWgt::ReportFlag());
    QWidget::hideEvent(event);
}
