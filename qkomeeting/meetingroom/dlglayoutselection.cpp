/*
 * Offers eight screen layouts as tiles and applies the chosen one to the meeting screen. A click
 * on a tile is sent through a signal of the global data object, and the tile list picks out its
 * own tiles and moves the selection. Nothing changes on the screen until the dialog calls
 * ApplyLayout, which may refuse because of the current sharing state. Each time the list is shown
 * it reads the active mode again, so a choice that wasn't applied is dropped when that mode has a
 * tile. The sharing state comes from a replaceable function, which both showing and applying query
 * afresh.
 */
#include "dlglayoutselection.h"

#include "extendscreenmanager.h"

#include "common/utility.h"
#include "panelresources.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "toast.h"
#include "videoctrl.h"

#include <KOScreenMod2/koscreenwin32.h>
#include <komeetingdll/cglobal.h>
#include <komeetingdll/kosignalhelper.h>

#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QPainter>

namespace {

// One row of the tile table. The text is an untranslated key, and the last field marks layouts
// that remain selectable whatever the sharing state is.
struct LayoutTile {
    int mode;
    const char* text;
    const char* picture;
    bool keptWhileOthersShare;
};

// Row i must hold mode i + 1: Tile finds a tile by mode - 1, while CurrentMode reads the mode from
// the row. The translation context has to equal the class whose tr() looks the texts up, or they
// would stay untranslated.
const LayoutTile kTiles[8] = {
    {1, QT_TRANSLATE_NOOP("DlgLayoutSelectionItemList", "自定义等分屏"), "VideoSvg/screen2_layout_equal.svg", false},
    {2, QT_TRANSLATE_NOOP("DlgLayoutSelectionItemList", "六分屏"), "VideoSvg/screen2_layout_div6.svg", false},
    {3, QT_TRANSLATE_NOOP("DlgLayoutSelectionItemList", "八分屏"), "VideoSvg/screen2_layout_div8.svg", false},
    {4, QT_TRANSLATE_NOOP("DlgLayoutSelectionItemList", "画中画模式"), "VideoSvg/screen2_layout_picinpic.svg", true},
    {5, QT_TRANSLATE_NOOP("DlgLayoutSelectionItemList", "演讲者模式(左)"), "VideoSvg/screen2_layout_focus1.svg", true},
    {6, QT_TRANSLATE_NOOP("DlgLayoutSelectionItemList", "演讲者模式(上)"), "VideoSvg/screen2_layout_focus2.svg", true},
    {7, QT_TRANSLATE_NOOP("DlgLayoutSelectionItemList", "演讲者模式(下)"), "VideoSvg/screen2_layout_focus3.svg", true},
    {8, QT_TRANSLATE_NOOP("DlgLayoutSelectionItemList", "双焦点模式"), "VideoSvg/screen2_layout_focus4.svg", false},
};

QString SkinImagePath()
{
    return IsNewSkin() ? QStringLiteral(":/Image/skin2/") : QStringLiteral(":/Image/");
}

// Opens the style rule without closing it, so colorPart has to end with the closing brace, as in
// "color:#00AAA6;}".
QString NameStyle(const QString& colorPart)
{
    return QStringLiteral("#label_layoutName{background-color:rgba(255,255,255,0);font:14px \"微软雅黑\";") + colorPart;
}

} // namespace

// ---- the picture button ---------------------------------------------------------------

DlgLayoutSelectionItemBackgroundImg::DlgLayoutSelectionItemBackgroundImg(QWidget* parent)
    : QPushButton(parent)
{
}

// Prepares both versions in advance, so switching the enabled state needs no reloading. It uses
// the button's current size, so set the geometry first. The second opacity value, 51, is a fifth
// of the first.
void DlgLayoutSelectionItemBackgroundImg::LoadImages(QString path)
{
    QGlobalFunc::LoadImageWithOpacity(path, width(), height(), m_imgOpaque, 255);
    QGlobalFunc::LoadImageWithOpacity(path, width(), height(), m_imgFaded, 51);
}

// Keeps its own flag for paintEvent to choose the picture, and asks for a repaint because the two
// states look different.
void DlgLayoutSelectionItemBackgroundImg::SetImageEnabled(bool enabled)
{
    m_bEnabled = enabled;
    QPushButton::setEnabled(enabled);
    update();
}

// Doesn't call the base class, so none of the normal push button look is drawn, just the picture.
void DlgLayoutSelectionItemBackgroundImg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(QStringLiteral("#00FFFFFF")));
    const QImage& source = m_bEnabled ? m_imgOpaque : m_imgFaded;
    // With no picture loaded the button stays blank but can still be clicked.
    if (source.isNull())
        return;
    // Scales to physical pixels and then draws into the logical rectangle, which keeps the picture
    // sharp on high-density screens. At ratio 2 a 94 x 58 button gets a 188 x 116 image.
    const QImage scaled = source.scaled(size() * devicePixelRatioF(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    painter.drawImage(QRect(0, 0, width(), height()), scaled);
}

// ---- one tile ----------------------------------------------------------------------------

DlgLayoutSelectionItem::DlgLayoutSelectionItem(const QString& picture, QWidget* parent)
    : QWidget(parent)
{
    resize(161, 123);
    setMinimumSize(161, 123);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("frame"));
    m_frame->setGeometry(0, 0, 161, 123);
    m_labelLayoutName = new QLabel(m_frame);
    m_labelLayoutName->setObjectName(QStringLiteral("label_layoutName"));
    m_labelLayoutName->setGeometry(-10, 97, 181, 20);
    m_labelLayoutName->setAlignment(Qt::AlignCenter);
    m_pushButtonLayout = new DlgLayoutSelectionItemBackgroundImg(m_frame);
    m_pushButtonLayout->setObjectName(QStringLiteral("pushButton_layout"));
    // Must precede LoadImages, which takes the picture size from the button.
    m_pushButtonLayout->setGeometry(33, 24, 94, 58);
    m_pushButtonLayout->LoadImages(picture);
    m_pushButtonKoChatSelectTag = new QPushButton(m_frame);
    m_pushButtonKoChatSelectTag->setObjectName(QStringLiteral("pushButtonKoChatSelectTag"));
    m_pushButtonKoChatSelectTag->resize(14, 14);
    m_pushButtonKoChatSelectTag->setStyleSheet(
        QStringLiteral("border-image:url(:/Image/skin2/VideoSvg/Share_SelectTag.png);"));
    // Puts the 14 pixel tag in the top right corner, at x = 161 - 14 = 147.
    m_pushButtonKoChatSelectTag->move(m_frame->width() - m_pushButtonKoChatSelectTag->width(), m_frame->y());
    connect(m_pushButtonLayout, &QPushButton::clicked, this, &DlgLayoutSelectionItem::on_pushButton_layout_clicked);
    // Comes last because it styles the frame and the name and hides the tag, so all three must
    // already exist.
    SetSelected(false);
}

void DlgLayoutSelectionItem::SetLayoutName(QString name)
{
    m_labelLayoutName->setText(name);
}

void DlgLayoutSelectionItem::SetNameColor(const QString& colorPart)
{
    m_labelLayoutName->setStyleSheet(NameStyle(colorPart));
}

// Restyles the whole tile for the given state and the current skin. It can be called repeatedly
// with the same value, and it doesn't touch other tiles; keeping a single selection is up to the
// list.
void DlgLayoutSelectionItem::SetSelected(bool selected)
{
    m_bSelected = selected;
    const QString light = GetLightFontColor();
    if (!selected) {
        m_frame->setStyleSheet(
            IsNewSkin() ? QStringLiteral("#frame{border:1px solid #E5E5E5;border-radius:4px;background:#FFFFFF;font:14px 微软雅黑;color:")
                              + light + QStringLiteral(" ;}")
                        : QStringLiteral("#frame{border:none;border-radius:6px;background: ") + GetWidgetBkColor()
                              + QStringLiteral(";font: 14px 微软雅黑;color:") + light + QStringLiteral(" ;}"));
        // Resets the name as well, since selecting a tile in the new skin had coloured it.
        SetNameColor(QStringLiteral("color:") + light + QStringLiteral(" ;}"));
        m_pushButtonKoChatSelectTag->hide();
        return;
    }
    // These defaults are the old skin's selected look: no border, just a different background. The
    // new skin replaces them with a one pixel border on white, a coloured name and the corner tag.
    QString border = QStringLiteral("0"), background = QStringLiteral("#565E6C");
    if (IsNewSkin()) {
        border = QStringLiteral("1");
        background = QStringLiteral("#FFFFFF");
        SetNameColor(QStringLiteral("color:#00AAA6;}"));
        m_pushButtonKoChatSelectTag->show();
    }
    m_frame->setStyleSheet(QStringLiteral("#frame{border:") + border + QStringLiteral("px solid #00AAA6;border-radius:6px;background: ")
                           + background + QStringLiteral(";font: 14px 微软雅黑;color: ") + light + QStringLiteral(" ;}"));
}

void DlgLayoutSelectionItem::on_pushButton_layout_clicked()
{
    // Announces the click without selecting anything. The tile list listens to this signal and
    // decides which tile to mark.
    emit QGlobalData::Instance()->sigLayoutItemClick(this);
}

// Hides QWidget::setEnabled, which isn't virtual, so call it through this class; through a QWidget
// pointer the picture wouldn't fade.
void DlgLayoutSelectionItem::setEnabled(bool enabled)
{
    QWidget::setEnabled(enabled);
    m_pushButtonLayout->SetImageEnabled(enabled);
    // Overwrites the name colour even on a selected tile. A caller that enables tiles must
    // therefore apply the selection afterwards, as the list's showEvent does.
    SetNameColor(QStringLiteral("color:") + GetLightFontColor() + QStringLiteral(" ;}"));
}

// Handles clicks beside the picture, since the button takes those on itself. Both routes send the
// same signal, so the whole tile acts as one target.
void DlgLayoutSelectionItem::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit QGlobalData::Instance()->sigLayoutItemClick(this);
}

// ---- the tile area --------------------------------------------------------------------------

DlgLayoutSelectionItemList::DlgLayoutSelectionItemList(QWidget* parent)
    : QWidget(parent)
    , m_shareState(&DlgLayoutSelectionItemList::CurrentShareState)
{
    InitPanelResources();
    int x = 0, y = 0;
    for (int i = 0; i < 8; ++i) {
        auto* item = new DlgLayoutSelectionItem(SkinImagePath() + QLatin1String(kTiles[i].picture), this);
        item->SetLayoutName(tr(kTiles[i].text));
        // Starts the second row after four tiles. With 161 x 123 tiles and a gap of 12, columns
        // begin at 0, 173, 346 and 519 and the second row at y = 135, which fills exactly the 680
        // x 258 area the dialog provides.
        if (i == 4) {
            x = 0;
            y = m_items[3]->height() + 12;
        }
        item->move(x, y);
        x += item->width() + 12;
        m_items[i] = item;
    }
    // The signal is shared by the whole program, so the sender is compared with this list's own
    // tiles and anything else is ignored.
    connect(QGlobalData::Instance(), &QGlobalData::sigLayoutItemClick, this, [this](QWidget* w) {
        for (DlgLayoutSelectionItem* item : m_items) {
            if (item == w)
                Select(item);
        }
    });
}

LayoutShareState DlgLayoutSelectionItemList::CurrentShareState()
{
    LayoutShareState s;
    QGlobalData* hub = QGlobalData::Instance();
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    const CCustomerInfo source = signal.GetCurrentShareSource();
    const CVideoCtrl* me = hub->GetMyVideoCtrl();
    // An id of 0 is treated as no share source, so it never counts as the user's own share. The
    // null test covers the case where there is no own video control.
    s.mySelfShare = me && source.customer_id != 0 && signal.IsCustomerEqual(me->m_stCustomerInfo, source);
    bool allLook = false;
    {
        // The lock guards the map of user videos and covers just this loop, so it is released
        // before the calls below.
        QMutexLocker lock(&hub->m_mutexUserVideo);
        for (const auto& entry : hub->m_UserVideoMap)
            allLook = allLook || (entry.second && entry.second->m_bAllLook);
    }
    // True when nobody else is sharing and no video has the all-look flag. One flagged video is
    // enough to make it false, even without a share.
    s.noOtherShareOrAllLook = !CGlobal::Instance().IsOtherShare() && !allLook;
    ExtendScreenManager* screens = ExtendScreenManager::GetInstance();
    s.extendWndVisible = screens->IsExtendWndVisible();
    s.dualExtended =
        screens->IsDualScreenMode() && screens->GetDisplayMode() == ExtendScreenManager::DisplayMode_Extend;
    return s;
}

// Replaces the function that supplies the sharing state. An empty one brings back
// CurrentShareState, so m_shareState can be called without a check.
void DlgLayoutSelectionItemList::SetShareStateSource(std::function<LayoutShareState()> source)
{
    m_shareState = source ? std::move(source) : std::function<LayoutShareState()>(&CurrentShareState);
}

// Modes outside 1 to 8 give null, which callers must test for.
DlgLayoutSelectionItem* DlgLayoutSelectionItemList::Tile(int mode) const
{
    return mode >= 1 && mode <= 8 ? m_items[mode - 1] : nullptr;
}

int DlgLayoutSelectionItemList::CurrentMode() const
{
    for (int i = 0; i < 8; ++i) {
        if (m_items[i] == m_pCurItem)
            return kTiles[i].mode;
    }
    // With no tile selected the result is mode 1, so ApplyLayout has a valid mode in that case
    // too.
    return 1;
}

// Clears the old tile before marking the new one, which keeps a single tile marked. The item must
// not be null. Selecting the current tile again just renews its style.
void DlgLayoutSelectionItemList::Select(DlgLayoutSelectionItem* item)
{
    if (item != m_pCurItem) {
        if (m_pCurItem)
            m_pCurItem->SetSelected(false);
        m_pCurItem = item;
    }
    item->SetSelected(true);
}

void DlgLayoutSelectionItemList::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Clears the mark first, because the mode read below may lead to another tile and the old one
    // would otherwise stay marked.
    if (m_pCurItem)
        m_pCurItem->SetSelected(false);
    const int mode = KOScreen_GetCurMode(CGlobal::Instance().m_hScreenMod);
    // If the screen reports a mode without a tile, the previous choice stays current.
    if (DlgLayoutSelectionItem* tile = Tile(mode))
        m_pCurItem = tile;
    const LayoutShareState s = m_shareState();
    const bool enabled = s.noOtherShareOrAllLook || s.extendWndVisible;
    // Modes 4 to 7 are enabled regardless. The others need either no foreign share and no all-look
    // video, or a visible extended window.
    for (int i = 0; i < 8; ++i)
        m_items[i]->setEnabled(kTiles[i].keptWhileOthersShare ? true : enabled);
    // Has to follow the loop, because setEnabled resets the name colour that a selected tile needs
    // in the new skin.
    if (m_pCurItem)
        m_pCurItem->SetSelected(true);
}

// Returns false when the layout is refused, which tells the dialog to stay open.
bool DlgLayoutSelectionItemList::ApplyLayout()
{
    const int mode = CurrentMode();
    // Reads the state again instead of reusing the one from showEvent, as sharing may have started
    // or stopped while the list was open.
    const LayoutShareState s = m_shareState();
    // During the user's own share just mode 4 is allowed, unless two screens are in extend mode.
    // Sharing on a single screen with mode 2 chosen shows the tip and changes nothing, while mode
    // 4 goes through.
    if (s.mySelfShare && mode != 4 && !s.dualExtended) {
        Toast::showTip(tr("共享中只支持切换画中画模式"), this, QStringLiteral(":/Image/video/tishi_2x.png"), 3000);
        return false;
    }
    KOScreen_SetCurMode(CGlobal::Instance().m_hScreenMod, mode);
    // Sent after the mode has been set on the screen module, so listeners are told about a change
    // already requested.
    emit QGlobalData::Instance()->sigSelectPlayScreenMode(mode);
    return true;
}

// ---- the dialog ------------------------------------------------------------------------------

bool DlgLayoutSelection::s_bCustomOrder = false;

DlgLayoutSelection::DlgLayoutSelection(QWidget* parent)
    : QDialog(parent)
{
    InitPanelResources();
    setObjectName(QStringLiteral("DlgLayoutSelection"));
    resize(720, 474);
    m_frameAll = new QFrame(this);
    m_frameAll->setObjectName(QStringLiteral("frame_all"));
    m_frameAll->setGeometry(0, 0, 720, 474);
    m_labelTitle = new QLabel(tr("窗口布局"), m_frameAll);
    m_labelTitle->setObjectName(QStringLiteral("label_title"));
    m_labelTitle->resize(171, 22);
    m_labelTitle->setAlignment(Qt::AlignCenter);
    m_widgetSelection = new DlgLayoutSelectionItemList(m_frameAll);
    m_widgetSelection->setObjectName(QStringLiteral("widgetSelection"));
    m_widgetSelection->setGeometry(20, 62, 680, 258);
    m_labelCustomOrder = new QLabel(tr("自定义窗口显示顺序"), m_frameAll);
    m_labelCustomOrder->setObjectName(QStringLiteral("label_custom_order"));
    m_labelCustomOrder->setGeometry(193, 344, 211, 20);
    m_pushButtonSwitch = new QPushButton(m_frameAll);
    m_pushButtonSwitch->setObjectName(QStringLiteral("pushButton_switch"));
    m_pushButtonSwitch->setGeometry(479, 342, 48, 24);
    m_pushButtonCancel = new QPushButton(tr("取消"), m_frameAll);
    m_pushButtonCancel->setObjectName(QStringLiteral("pushButton_cancel"));
    m_pushButtonCancel->setGeometry(528, 420, 80, 34);
    m_pushButtonApply = new QPushButton(tr("确定"), m_frameAll);
    m_pushButtonApply->setObjectName(QStringLiteral("pushButton_apply"));
    m_pushButtonApply->setGeometry(620, 420, 80, 34);
    m_pushButtonClose = new QPushButton(m_frameAll);
    m_pushButtonClose->setObjectName(QStringLiteral("pushButtonClose"));
    m_pushButtonClose->setFlat(true);
    m_pushButtonClose->setGeometry(680, 20, 20, 20);

    hide();
    setAttribute(Qt::WA_TranslucentBackground);
    SetThemeStyleSheet(this, QStringLiteral(":/qss/meetingroom/dlglayoutselection.qss"));
    // Centres the title by its fixed width: (720 - 171) / 2 gives x = 274 after integer division.
    m_labelTitle->move((width() - m_labelTitle->width()) / 2, 16);
    m_pushButtonSwitch->hide();
    m_labelCustomOrder->hide();
    QGlobalFunc::AddShadowFrame(this, m_frameAll, 8, false, false);

    // The slots are connected by hand. Their names also fit Qt's connect-by-name pattern, so
    // adding connectSlotsByName would run them twice, and the switch would flip back at once.
    connect(m_pushButtonClose, &QPushButton::clicked, this, &DlgLayoutSelection::on_pushButtonClose_clicked);
    connect(m_pushButtonCancel, &QPushButton::clicked, this, &DlgLayoutSelection::on_pushButton_cancel_clicked);
    connect(m_pushButtonApply, &QPushButton::clicked, this, &DlgLayoutSelection::on_pushButton_apply_clicked);
    connect(m_pushButtonSwitch, &QPushButton::clicked, this, &DlgLayoutSelection::on_pushButton_switch_clicked);
}

DlgLayoutSelection::~DlgLayoutSelection() = default;

void DlgLayoutSelection::on_pushButtonClose_clicked()
{
    hide();
}

void DlgLayoutSelection::on_pushButton_cancel_clicked()
{
    // Hides without applying. The list reads the real mode again the next time it is shown.
    hide();
}

void DlgLayoutSelection::on_pushButton_apply_clicked()
{
    // A refused layout keeps the dialog open, so the user can pick another tile.
    if (m_widgetSelection->ApplyLayout())
        hide();
}

void DlgLayoutSelection::on_pushButton_switch_clicked()
{
    s_bCustomOrder = !s_bCustomOrder;
    m_pushButtonSwitch->setStyleSheet(s_bCustomOrder ? QStringLiteral("background-image: url(:/Image/switch_on2x.png);")
                                                     : QStringLiteral("background-image: url(:/Image/switch_off2x.png);"));
}

void DlgLayoutSelection::showEvent(QShowEvent* event)
{
    QGlobalFunc::MoveToAppCenter(this);
    QDialog::showEvent(event);
}

// Moves the dialog when dragged outside the tile area. The caller passes in the mouse events;
// global positions are used because an event may come from a child widget with its own
// coordinates.
void DlgLayoutSelection::HandleDragEvent(QMouseEvent* event)
{
    const QPoint p = mapFromGlobal(event->globalPos());
    const QRect tiles(m_widgetSelection->mapTo(this, QPoint(0, 0)), m_widgetSelection->size());
    if (tiles.contains(p))
        return;
    if (event->type() == QEvent::MouseButtonPress) {
        showNormal();
        raise();
        m_ptLast = event->globalPos();
    } else if (event->type() == QEvent::MouseMove && event->buttons() == Qt::LeftButton) {
        // Adds the distance since the last event and then stores the new point; without that
        // update the earlier distance would be added again on each move.
        move(pos() + event->globalPos() - m_ptLast);
        m_ptLast = event->globalPos();
    }
}
