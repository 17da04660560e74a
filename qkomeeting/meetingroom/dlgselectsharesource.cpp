/*
 * Shows the dialog for choosing what to share and turns the user's choice into a share request.
 * RefreshSources asks the engine for displays and windows, builds one record per source and lays
 * out the clickable items; PlacePictures then adds the live window pictures one event-loop turn
 * later. m_iCurSel holds the selected position, and RequestShare matches it against the whiteboard
 * position, the HDMI position and the records to decide which request to send. Items go away when
 * the dialog hides, but the records stay until the next refresh, so the confirm signal and the
 * getters still work after closing.
 */
#include "dlgselectsharesource.h"

#include "devicesharemanager.h"
#include "dlgselectvcdsource.h"
#include "extendscreenmanager.h"
#include "mainuiscrollareas.h"
#include "meetingroomsharemanager.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "sharesourcelayout.h"
#include "toast.h"
#include "common/utility.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sharemanager.h>
#include <platform/x11windows.h>

#include <QApplication>
#include <QDebug>
#include <QDesktopWidget>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QPointer>
#include <QSpacerItem>
#include <QTimer>

// Q_INIT_RESOURCE has to be expanded outside any namespace, which is why this sits at global scope
// and not with the helpers below.
static void InitShareResources() { Q_INIT_RESOURCE(meetingroom_share); }

namespace {

// Four columns of 161 with three gaps of 12 take 680 pixels, which fits the 686-pixel content
// width set in BuildForm. Widening an item or a gap means rechecking that sum.
constexpr int kItemWidth = 161;
constexpr int kItemHeight = 123;
// The caption starts at x 7 and is 147 wide, so it ends at 154 of the 161-pixel item. Text too
// wide for it is cut to 141, leaving a little room inside the label.
constexpr int kCaptionWidth = 147;
constexpr int kCaptionElide = 141;
// The gap between display cells: a 20-pixel measure that only grows on 4K
// screens, which this client does not tell apart.
constexpr int kBaseGap = 20;

QString SelectedItemStyle() { return "background: " + GetBtnOkColor() + "; border-radius: 4px;color:#FFFFFF;"; }

const char kSelectedCaptionStyle[] = "font-family:Microsoft YaHei;font-size:14px;color:#FFFFFF;";

// The new skin loads its picture directly; otherwise the SVG is rendered into a 176 by 128 pixmap.
// Either way add() scales the result into its icon label, so the source size does not affect the
// layout.
QPixmap SkinPicture(const QString& lightSkin, const QString& darkSvg)
{
    if (IsNewSkin())
        return QPixmap(lightSkin);
    QPixmap out;
    QGlobalFunc::GetSvgPixImage(darkSvg, 176, 128, out);
    return out;
}

} // namespace

DlgSelectShareSource::DlgSelectShareSource(QWidget* parent)
    : QDialog(parent)
{
    // Registers the compiled-in pictures first, since BuildForm already loads an icon from a ":/"
    // path and the style sheet is read from one too.
    InitShareResources();
    // Creates the child widgets that the rest of the constructor dereferences, so it has to come
    // before the grid, the shadow frame and the option slots.
    BuildForm();
    SetThemeStyleSheet(this, QStringLiteral(":/qss/meetingroom/dlgselectsharesource.qss"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // Closed while the room is hidden (the meeting ends), it must not count
    // as the application's last window.
    setAttribute(Qt::WA_QuitOnClose, false);

    auto* outer = new QGridLayout(scrollAreaWidgetContents);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* container = new QWidget(scrollAreaWidgetContents);
    container->setObjectName(QStringLiteral("contactContainer"));
    container->setStyleSheet(QStringLiteral("background-color: transparent;"));
    m_pGrid = new QGridLayout(container);
    m_pGrid->setHorizontalSpacing(12);
    m_pGrid->setVerticalSpacing(12);
    m_pGrid->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(container, 0, 0);
    // The two expanding spacers, right of and below the container, soak up spare room so that a
    // few items stay together at the top left instead of spreading out.
    outer->addItem(new QSpacerItem(0, 10, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 1);
    outer->addItem(new QSpacerItem(10, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 1, 0);
    scrollAreaScreenShare->viewport()->setStyleSheet("background-color: " + GetPopDlgBkColor() + ";");
    // Scrolling does more than shift the view: the handler rebuilds the items, because the live
    // pictures are native windows that do not move with the scrolled content.
    connect(scrollAreaScreenShare, &UScrollArea::scrollTo, this, &DlgSelectShareSource::on_scrollTo);

    QGlobalFunc::AddShadowFrame(this, frameShareScreen, 4, false, false);
    m_dScrollFraction = 0.0;
    // The slots are called directly to give both options their unchecked look. They also store
    // false in CGlobal, so the stored smoothness choice is reset when the dialog is constructed.
    on_pbShareAudio_clicked(false);
    on_pushButtonSmoothFirst_clicked(false);
    connect(QGlobalData::Instance(), &QGlobalData::sigShowMainWidget, this, [this] { on_pushButtonClose_clicked(); });
    // moveEvent compares the current screen with this number, so the first move on a screen other
    // than 0 triggers a rebuild. A value of -1 would switch that check off.
    m_iDisplayNumber = 0;
}

// The picture windows are native and the records are plain heap objects. Qt's parent-child
// clean-up covers neither, so both are released by hand.
DlgSelectShareSource::~DlgSelectShareSource()
{
    ClearItems();
    DeleteRecords();
}

void DlgSelectShareSource::BuildForm()
{
    setWindowTitle(QStringLiteral("Dialog"));
    setFixedSize(720, 529);
    frameShareScreen = new QFrame(this);
    frameShareScreen->setObjectName(QStringLiteral("frameShareScreen"));
    frameShareScreen->setGeometry(0, 0, 720, 529);
    frameShareScreen->setFrameShape(QFrame::Panel);
    frameShareScreen->setFrameShadow(QFrame::Raised);
    frameShareScreen->setAutoFillBackground(false);

    const auto button = [this](const char* name, const QString& text, const QRect& rc) {
        auto* b = new QPushButton(text, frameShareScreen);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(rc);
        b->setFlat(true);
        b->setAccessibleName(text);
        return b;
    };
    const auto label = [this](const char* name, const QString& text, const QRect& rc) {
        auto* l = new QLabel(text, frameShareScreen);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(rc);
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        return l;
    };
    pushButtonClose = button("pushButtonClose", QString(), QRect(684, 18, 20, 20));
    pushButtonClose->setAccessibleName(QStringLiteral("关闭"));
    labelScreenShareTitle = new QLabel(QStringLiteral("选择共享内容"), frameShareScreen);
    labelScreenShareTitle->setObjectName(QStringLiteral("labelScreenShareTitle"));
    labelScreenShareTitle->setAlignment(Qt::AlignCenter);
    labelScreenShareTitle->setGeometry((720 - 391) / 2, 16, 391, 22);

    scrollAreaScreenShare = new UScrollArea(frameShareScreen);
    scrollAreaScreenShare->setObjectName(QStringLiteral("scrollAreaScreenShare"));
    scrollAreaScreenShare->setGeometry(12, 50, 696, 393);
    scrollAreaScreenShare->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollAreaScreenShare->setWidgetResizable(true);
    // Created without a parent because setWidget below hands it to the scroll area, which then
    // owns and deletes it.
    scrollAreaWidgetContents = new QWidget();
    scrollAreaWidgetContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    scrollAreaWidgetContents->setFixedWidth(686);
    scrollAreaScreenShare->setWidget(scrollAreaWidgetContents);

    pushButtonScreenShareCancel = button("pushButtonScreenShareCancel", QStringLiteral("取消"), QRect(530, 475, 80, 34));
    pushButtonScreenShareOk = button("pushButtonScreenShareOk", QStringLiteral("确定"), QRect(622, 475, 80, 34));
    pushButtonScreenShareOk->setFixedSize(80, 34);

    pbShareAudio = button("pbShareAudio", QString(), QRect(20, 485, 16, 16));
    pbShareAudio->setCheckable(true);
    pbShareAudio->setIconSize(QSize(16, 16));
    pbShareAudio->setAccessibleName(QStringLiteral("同时共享电脑声音"));
    label_share_audio = label("label_share_audio", QStringLiteral("同时共享电脑声音"), QRect(42, 483, 151, 20));
    pushButtonSmoothFirst = button("pushButtonSmoothFirst", QString(), QRect(180, 485, 16, 16));
    pushButtonSmoothFirst->setCheckable(true);
    pushButtonSmoothFirst->setAccessibleName(QStringLiteral("共享画面流畅度优先"));
    label_custom_order = label("label_custom_order", QStringLiteral("共享画面流畅度优先"), QRect(200, 482, 131, 20));

    pushButtonVCDSetting = button("pushButtonVCDSetting", QStringLiteral("HDMI共享源设置"), QRect(360, 477, 131, 28));
    pushButtonVCDSetting->setFocusPolicy(Qt::NoFocus);
    pushButtonVCDSetting->setLayoutDirection(Qt::RightToLeft);
    pushButtonVCDSetting->setIcon(QIcon(QStringLiteral(":/Image/share_arrow.svg")));
    pushButtonVCDSetting->hide();

    // The clicked signal carries the checked state, which the two checkable option buttons pass on
    // to their slots.
    connect(pushButtonClose, &QPushButton::clicked, this, &DlgSelectShareSource::on_pushButtonClose_clicked);
    connect(pushButtonScreenShareCancel, &QPushButton::clicked, this,
            &DlgSelectShareSource::on_pushButtonScreenShareCancel_clicked);
    connect(pushButtonScreenShareOk, &QPushButton::clicked, this,
            &DlgSelectShareSource::on_pushButtonScreenShareOk_clicked);
    connect(pushButtonSmoothFirst, &QPushButton::clicked, this,
            &DlgSelectShareSource::on_pushButtonSmoothFirst_clicked);
    connect(pbShareAudio, &QPushButton::clicked, this, &DlgSelectShareSource::on_pbShareAudio_clicked);
    connect(pushButtonVCDSetting, &QPushButton::clicked, this,
            &DlgSelectShareSource::on_pushButtonVCDSetting_clicked);
}

// Returns null for a position outside the list, including the -1 that on_scrollTo sets for a
// moment, so callers test the result instead of checking the range.
QWidget* DlgSelectShareSource::Item(int position) const
{
    return position >= 0 && position < m_listItems.size() ? m_listItems.at(position) : nullptr;
}

// Searches by parent because items with empty text have no caption, so an index into the item list
// need not fit the caption list.
QLabel* DlgSelectShareSource::Caption(QWidget* item) const
{
    for (QLabel* caption : m_listCaptions)
        if (caption->parentWidget() == item)
            return caption;
    return nullptr;
}

int DlgSelectShareSource::ScreenNumber() const { return QApplication::desktop()->screenNumber(this); }

// Appends one item to the grid and returns it; the dialog keeps ownership. The position is the
// list size before the append, filling rows of four: position 5 lands in row 1, column 1. An empty
// title gives a blank item with neither caption nor object name. A null or empty pixmap adds no
// picture label.
QWidget* DlgSelectShareSource::add(const QString& rawText, QPixmap* pixmap, bool isIcon, bool scaled)
{
    const QString text = CleanShareSourceText(rawText);
    qDebug() << "text 1:" << text;
    auto* item = new QPushButton();
    item->setFixedSize(kItemWidth, kItemHeight);
    const int position = m_listItems.size();
    if (text.isEmpty()) {
        item->setStyleSheet("background: " + GetPopDlgBkColor() + "; border-radius: 4px;");
    } else {
        item->setStyleSheet(IsNewSkin() ? QStringLiteral("background: #FFFFFF;border: 1px solid #E5E5E5; border-radius: 4px;")
                                        : "background: " + GetDlgBkColor() + "; border-radius: 4px;");
        // The object name doubles as the item's position in decimal. OnItemClicked reads it back
        // with toInt, and on_scrollTo uses an empty name to recognise a blank item, so it must not
        // be changed to anything else.
        item->setObjectName(QString::number(position));
        item->setAccessibleName(text);
    }
    // The connection ends when the item is deleted, so a rebuild leaves no stale handlers behind.
    connect(item, &QPushButton::clicked, this, [this, item] { OnItemClicked(item); });
    m_listItems.append(item);

    if (!text.isEmpty()) {
        auto* caption = new QLabel(item);
        caption->setGeometry(7, 97, kCaptionWidth, 20);
        caption->setStyleSheet("font-family:Microsoft YaHei;font-size:14px;color:" + GetLightFontColor() +
                               ";border:none;background:transparent;");
        const QFontMetrics metrics(caption->font());
        if (metrics.boundingRect(text).width() < kCaptionWidth) {
            caption->setAlignment(Qt::AlignCenter);
            caption->setText(text);
        } else {
            caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            caption->setText(metrics.elidedText(text, Qt::ElideRight, kCaptionElide));
        }
        m_listCaptions.append(caption);
    }

    if (pixmap && pixmap->width() > 0) {
        auto* picture = new QLabel(item);
        const QSize size = isIcon ? QSize(88, 60) : ShareThumbnailLabelSize(pixmap->size());
        picture->resize(size);
        picture->setScaledContents(scaled);
        // Centres the picture in a 145 by 80 box set 8 pixels in from the item's corner. An 88 by
        // 60 icon goes to x (145-88)/2+8 = 36 and y (80-60)/2+8 = 18. PlacePictures uses the same
        // box for live pictures, so change both together.
        picture->move((145 - size.width()) / 2 + 8, (80 - size.height()) / 2 + 8);
        picture->setAlignment(Qt::AlignCenter);
        picture->setStyleSheet(isIcon ? "font-family:Microsoft YaHei;border:none;font-size:14px;color:" +
                                            GetLightFontColor() + ";"
                                      : "font-family:Microsoft YaHei;font-size:14px;color:" + GetLightFontColor() + ";");
        picture->setPixmap(*pixmap);
    }
    m_pGrid->addWidget(item, position / 4, position % 4, Qt::AlignLeft | Qt::AlignTop);
    return item;
}

// Drops what is on screen but leaves the source records alone, which lets hideEvent call it
// without losing the chosen source. It can be called repeatedly, as the lists are emptied each
// time.
void DlgSelectShareSource::ClearItems()
{
    for (KoWindowHandle w : m_vecPictureWindows)
        platform::x11::DestroyPictureWindow(uintptr_t(w));
    m_vecPictureWindows.clear();
    m_vecPendingPictures.clear();
    // Makes any PlacePictures call still waiting in the event loop outdated, so it cannot create
    // picture windows for items deleted here.
    ++m_iPictureGeneration;
    for (QWidget* item : m_listItems) {
        m_pGrid->removeWidget(item);
        delete item;
    }
    m_listItems.clear();
    // The captions are children of the items and were deleted with them, so their list is just
    // emptied; deleting them here would free them twice.
    m_listCaptions.clear();
}

// Frees the records behind the item getters. Pointers obtained from GetSelectedWindowItem or
// GetChosenScreenItem dangle after this, so callers must not keep them across a refresh.
void DlgSelectShareSource::DeleteRecords()
{
    for (ShareScreenItem* s : m_vecScreenItems)
        delete s;
    m_vecScreenItems.clear();
    for (ShareWindowItem* w : m_vecWindowItems)
        delete w;
    m_vecWindowItems.clear();
}

// Rebuilds items and records from the engine's current sources. The running position p covers
// displays first, then the whiteboard, HDMI and the windows. With two displays outside the TV
// version, the displays are 0 and 1, the whiteboard 2, HDMI 3 and windows start at 4. It does not
// restore the highlight; showEvent and on_scrollTo do that afterwards.
void DlgSelectShareSource::RefreshSources(double scrollFraction)
{
    const double s = ScreenNumber() == 0 ? ExtendScreenManager::GetPrimaryDpiScale()
                                         : ExtendScreenManager::GetSecondDpiScale();
    // Remembered so that showing the dialog again, or moving it to another display, rebuilds at
    // the same scroll place.
    m_dScrollFraction = scrollFraction;
    ClearItems();
    DeleteRecords();

    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    IKoCloudRTCWindowSourceCollection* windows = rtc.GetWindowSourceCollection();
    IKoCloudRTCThumbnailRenderer* renderer = rtc.GetThumbnailRenderer();
    IKoCloudRTCDisplaySourceCollection* displays = rtc.GetDisplaySourceCollection();

    const ShareGridMetrics m = ShareGridMetricsForScale(s, kBaseGap);
    int p = 0;
    // A missing collection counts as empty, so the whiteboard is still offered when the engine
    // supplies no displays.
    const int displayCount = displays ? int(displays->GetCount()) : 0;
    for (int i = 0; i < displayCount; ++i, ++p) {
        IKoCloudRTCDisplaySource* source = displays->GetSource(uint32_t(i));
        if (!source)
            continue;
        auto* item = new ShareScreenItem;
        item->index = p;
        // This rectangle is kept in the record and is computed from the scaled metrics; the button
        // itself is placed by the grid layout in add(). Position 5 is column 1, row 1, giving left
        // = gap + itemWidth + gap and top = itemHeight + gap.
        const int left = m.gap + (p % 4) * (m.itemWidth + m.gap);
        const int top = (p / 4) * (m.itemHeight + m.gap);
        item->rect = QRect(QPoint(left, top), QSize(m.itemWidth, m.itemHeight));
        item->name = tr("桌面") + QString::fromUtf8(source->GetSourceName());
        const KoCloudRTCImageBuffer image = source->GetSourceImage();
        if (image.data && image.length > 0)
            item->pixmap.loadFromData(image.data, image.length, "bmp");
        m_vecScreenItems.push_back(item);
        add(item->name, &item->pixmap, false, true);
        // Released after the name and the image have been turned into Qt objects of our own, since
        // nothing may read from the source afterwards.
        displays->ReleaseSource(source);
    }

    m_iWhiteboardPos = p++;
    QPixmap board = SkinPicture(QStringLiteral(":/Image/skin2/VideoSvg/baiban_2x.png"), QStringLiteral(":/Image/baiban_2x.svg"));
    add(QStringLiteral("白板"), &board, true, true);

    if (CGlobal::Instance().IsTVVersion()) {
        // The TV device reserves three cells; the third counts as HDMI's.
        p += 3;
        m_iHdmiPos = p - 1;
    } else {
        m_iHdmiPos = p++;
        QPixmap hdmi = SkinPicture(QStringLiteral(":/Image/HDMI.svg"), QStringLiteral(":/Image/HDMI.svg"));
        add(QStringLiteral("HDMI"), &hdmi, true, true);
    }

    std::vector<std::pair<QPointer<QWidget>, KoWindowHandle>> pending;
    const int windowCount = windows ? int(windows->GetCount()) : 0;
    // Computed once for all windows, from the position of the first one, so that every window cell
    // is shifted by the same amount.
    const int offset = ShareWindowsScrollOffset(windowCount, p, m.itemHeight, scrollFraction);
    // Shifts the area from the x of 12 given in BuildForm to 20; later refreshes leave it there.
    // PlacePictures maps the viewport when it runs, so it takes this shift into account.
    scrollAreaScreenShare->move(20, scrollAreaScreenShare->y());
    for (int i = 0; i < windowCount; ++i) {
        const QRect cell = ShareWindowCell(p, m, s, offset);
        IKoCloudRTCWindowSource* source = windows->GetSource(uint32_t(i));
        if (!source)
            continue;
        const KoWindowHandle hwnd = source->GetSourceWindow();
        // A source without a window handle cannot be shown or shared. It is still released, and p
        // does not advance, so the next window takes this cell and no gap appears.
        if (hwnd == 0) {
            windows->ReleaseSource(source);
            continue;
        }
        auto* item = new ShareWindowItem;
        item->hwnd = hwnd;
        item->attribute = source->GetSourceAttribute();
        const char* title = source->GetSourceTitle();
        item->title = QString::fromUtf8(title ? title : "");
        item->rect = cell;
        item->position = p;
        m_vecWindowItems.push_back(item);
        // No image is loaded into a window record here; the live picture is drawn by the thumbnail
        // renderer later. The item therefore starts with just its caption and background.
        QWidget* cellWidget = add(item->title, &item->pixmap, false, true);
        cellWidget->showNormal();
        windows->ReleaseSource(source);
        ++p;
        // Without a renderer the windows can still be selected and shared; they just get no live
        // picture.
        if (renderer)
            pending.push_back({cellWidget, hwnd});
    }
    // The items have their places once the layouts ran: the pictures are
    // placed after this turn of the event loop.
    m_vecPendingPictures = std::move(pending);
    // ClearItems and this line both advance the counter. Two refreshes in one turn starting from 0
    // give their timers the numbers 2 and 4; the counter then stands at 4, so just the second
    // timer places pictures.
    const int generation = ++m_iPictureGeneration;
    QTimer::singleShot(0, this, [this, generation] {
        if (generation == m_iPictureGeneration && isVisible())
            PlacePictures();
    });
}

// Draws the pending live pictures over their items, clipped to the visible part of the scroll
// area. It needs the final item positions, so it must not be called straight from RefreshSources.
void DlgSelectShareSource::PlacePictures()
{
    IKoCloudRTCThumbnailRenderer* renderer = CKoRTCHelper::GetInstance().GetThumbnailRenderer();
    if (!renderer)
        return;
    // The engine draws each live picture into a window of its own inside
    // this dialog, where the item shows its picture: it moves and stacks with
    // the dialog, whatever the window manager does with top-level windows,
    // and Qt never paints over it.
    const QRect visible(scrollAreaScreenShare->viewport()->mapTo(this, QPoint(0, 0)),
                        scrollAreaScreenShare->viewport()->size());
    // The cells are held through QPointer, which turns null when an item is deleted, so an entry
    // whose item is gone is skipped.
    for (const auto& [cell, hwnd] : m_vecPendingPictures) {
        if (!cell)
            continue;
        // Cuts the picture box to the viewport. Native windows are not clipped by the scroll area,
        // so without this a half-scrolled picture would cover the title or the buttons.
        const QRect place = QRect(cell->mapTo(this, QPoint(8, 8)), QSize(145, 80)).intersected(visible);
        if (place.isEmpty())
            continue;
        const KoWindowHandle target = KoWindowHandle(platform::x11::CreatePictureWindow(
            uintptr_t(winId()), place.x(), place.y(), place.width(), place.height()));
        if (target != 0) {
            m_vecPictureWindows.push_back(target);
            // Coordinates here are relative to the new picture window and so start at 0, while the
            // fallback below uses the dialog's own coordinates.
            const KoCloudRTCRect rect{0, 0, place.width(), place.height()};
            renderer->UpdateThumbnail(target, &rect, hwnd);
        } else {
            // Without a window of its own the picture goes into the dialog.
            const KoCloudRTCRect rect{place.left(), place.top(), place.right() + 1, place.bottom() + 1};
            // QRect::right() is left + width - 1, hence the added 1 in the rectangle above: a box
            // at x 28 with width 145 has right() 172, and 173 is passed.
            renderer->UpdateThumbnail(KoWindowHandle(winId()), &rect, hwnd);
        }
    }
    m_vecPendingPictures.clear();
    renderer->EndUpdate();
}

// Highlights position 0 without resetting a previous highlight, so it has to be called on freshly
// built items, as both callers do. The HDMI settings button is hidden because it belongs to the
// HDMI item.
void DlgSelectShareSource::SelectFirstItem()
{
    if (m_listItems.isEmpty())
        return;
    m_iCurSel = 0;
    pushButtonVCDSetting->hide();
    m_listItems.first()->setStyleSheet(SelectedItemStyle());
    if (QLabel* caption = Caption(m_listItems.first()))
        caption->setStyleSheet(QString::fromLatin1(kSelectedCaptionStyle));
}

void DlgSelectShareSource::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Sources are read anew on each showing, since hideEvent removed the items and windows may
    // have opened or closed meanwhile.
    RefreshSources(m_dScrollFraction);
    qInfo() << "DlgSelectShareSource::showEvent  " << m_listItems.size() << m_listCaptions.size();
    SelectFirstItem();
    const bool smooth = CGlobal::Instance().GetSmoothFirst();
    qInfo() << "bSmoothFirst:" << smooth;
    // setChecked does not emit clicked, so the slot is called as well to update the picture and
    // the stored value.
    pushButtonSmoothFirst->setChecked(smooth);
    on_pushButtonSmoothFirst_clicked(smooth);
    // Sharing the computer's sound starts switched off on each showing, unlike the smoothness
    // option, which is taken from CGlobal.
    pbShareAudio->setChecked(false);
    on_pbShareAudio_clicked(false);
}

void DlgSelectShareSource::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    // The renderer is told to clear its thumbnails before ClearItems destroys the windows they are
    // drawn into.
    if (IKoCloudRTCThumbnailRenderer* renderer = CKoRTCHelper::GetInstance().GetThumbnailRenderer())
        renderer->ClearThumbnails();
    // The records are deliberately left out: after OK closes the dialog, EmitShareSelectConfirm
    // and the getters still refer to them.
    ClearItems();
}


void DlgSelectShareSource::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    // Moves within one display do nothing; the rebuild runs when the screen number differs from
    // the one remembered at the last change.
    if (m_iDisplayNumber != -1 && ScreenNumber() != m_iDisplayNumber) {
        // The new display may have another scale.
        RefreshSources(m_dScrollFraction);
        m_iDisplayNumber = ScreenNumber();
    }
}

void DlgSelectShareSource::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
}

void DlgSelectShareSource::OnItemClicked(QWidget* item)
{
    // An item without caption has no position name and selects the first.
    // Read first: the style reset lets events run, and a click on "确定"
    // handled there closes the dialog and deletes its items.
    const int position = item->objectName().toInt();
    if (m_iCurSel >= 0 && m_iCurSel < m_listItems.size())
        ResetItemStyle(m_iCurSel);
    m_iCurSel = position;
    // Looked up again by position instead of using the item parameter, because the events handled
    // in ResetItemStyle may have deleted it. Item() then returns null and the highlight is
    // skipped.
    if (QWidget* selected = Item(m_iCurSel)) {
        selected->setStyleSheet("background:" + GetBtnOkColor() + "; border-radius: 4px;");
        if (QLabel* caption = Caption(selected))
            caption->setStyleSheet(QString::fromLatin1(kSelectedCaptionStyle));
    }
    pushButtonVCDSetting->setVisible(m_iCurSel == m_iHdmiPos);
}

// Returns an item and its caption to the unselected look; an invalid position is ignored. It ends
// by running pending events, so clicks, a close or a rebuild can happen before it returns. Callers
// must not use item pointers fetched before the call.
void DlgSelectShareSource::ResetItemStyle(int position)
{
    QWidget* item = Item(position);
    if (!item)
        return;
    const QString back = IsNewSkin() ? QStringLiteral("#FFFFFF") : GetDlgBkColor();
    const QString border = IsNewSkin() ? QStringLiteral("#E5E5E5") : GetDlgBkColor();
    item->setStyleSheet(QStringLiteral("background:%1;border: 1px solid %2;border-radius:4px;").arg(back, border));
    if (QLabel* caption = Caption(item))
        caption->setStyleSheet(QStringLiteral("font-family:%1;font-size:14px;color:%2;border:none;background:transparent;")
                                   .arg(GetDefaultFontFamily(), GetLightFontColor()));
    QCoreApplication::processEvents();
}

void DlgSelectShareSource::on_scrollTo(int pos, int max)
{
    const int items = m_listItems.size();
    // Counts full rows plus one for a remainder. Twelve items make 3 * 123 = 369, which fits the
    // 393-pixel area, so the fraction becomes 0; thirteen make 492 and the real scroll fraction is
    // used. Testing max also avoids dividing by zero.
    const int contentHeight = (items / 4) * kItemHeight + (items % 4 ? kItemHeight : 0);
    const int keep = m_iCurSel;
    RefreshSources(scrollAreaScreenShare->height() < contentHeight && max > 0 ? double(pos) / max : 0.0);
    if (m_listItems.isEmpty())
        return;
    // The rebuild keeps the user's choice: going back to the first display
    // would share the whole desktop in place of the window picked.
    if (keep > 0 && keep < m_listItems.size() && !m_listItems.at(keep)->objectName().isEmpty()) {
        // With -1 the click handler skips ResetItemStyle, and with it the event processing, which
        // could start another rebuild while this one is finishing.
        m_iCurSel = -1;
        OnItemClicked(m_listItems.at(keep));
    } else {
        SelectFirstItem();
    }
}

void DlgSelectShareSource::ShowFailure(const QString& text)
{
    Toast::showTipMeetingRoom(text, parentWidget(), nullptr, QString(), 3000, true);
}

// Sends the request that fits the selected position and returns the kind of source, or
// ShareSource_None if the request failed or nothing matched. The signal helper's calls report
// success with 0. A failed request shows a message, and the chosen screen or window is recorded
// after success, so a failure keeps the earlier values.
int DlgSelectShareSource::RequestShare()
{
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    if (m_iCurSel == m_iWhiteboardPos) {
        if (signal.RequestpermissionShareBroad() == 0)
            return ShareSource_Whiteboard;
        ShowFailure(QStringLiteral("请求共享白板接口失败"));
        return ShareSource_None;
    }
    if (m_iCurSel == m_iHdmiPos) {
        // The settings rebuild their list first, which may pick a device.
        VCDSourceDialog()->RefreshDevices();
        const std::string device = DeviceShareManager::GetInstance()->GetVCDDeviceID();
        // Checked before any request goes out, so the user is asked to pick a device first and no
        // permission is requested for a share without one.
        if (device.empty()) {
            ShowFailure(QStringLiteral("请先设置HDMI共享源"));
            return ShareSource_None;
        }
        int width = 0;
        int height = 0;
        ExtendScreenManager::GetInstance()->GetPrimaryScreenSize(width, height);
        if (signal.RequestpermissionShareScreen(width, height, 2, 1) == 0)
            return ShareSource_Hdmi;
        ShowFailure(QStringLiteral("请求共享HDMI接口失败"));
        qInfo() << "User Clicked DlgSelectShareSource HDMI Share";
        return ShareSource_None;
    }
    for (size_t i = 0; i < m_vecScreenItems.size(); ++i) {
        if (m_vecScreenItems[i]->index != m_iCurSel)
            continue;
        int width = 0;
        int height = 0;
        // Position 0 is taken as the primary screen; any other display uses the second screen's
        // size, and the display status below follows the same split.
        if (m_iCurSel == 0)
            ExtendScreenManager::GetInstance()->GetPrimaryScreenSize(width, height);
        else
            ExtendScreenManager::GetInstance()->GetSecondScreenSize(width, height);
        QGlobalData* hub = QGlobalData::Instance();
        if (signal.RequestpermissionShareScreen(width, height, hub->m_iEditControl, hub->m_iEditorName) != 0) {
            ShowFailure(QStringLiteral("请求共享屏幕接口失败"));
            return ShareSource_None;
        }
        m_iChosenScreen = int(i);
        ShareManager::GetInstance().SetShareDisplayStatus(m_iCurSel != 0 ? ShareManager::DISPLAY_EXTENDED
                                                                         : ShareManager::DISPLAY_MAIN);
        return ShareSource_Screen;
    }
    for (size_t i = 0; i < m_vecWindowItems.size(); ++i) {
        if (m_vecWindowItems[i]->position != m_iCurSel)
            continue;
        if (signal.RequestpermissionShareWindow() != 0) {
            ShowFailure(QStringLiteral("请求共享窗口接口失败"));
            return ShareSource_None;
        }
        // This is the index into the window records, not the position in the grid. With windows
        // starting at position 4, choosing position 6 stores 2.
        m_iChosenWindow = int(i);
        return ShareSource_Window;
    }
    return ShareSource_None;
}

void DlgSelectShareSource::on_pushButtonScreenShareOk_clicked()
{
    // Cleared before the request so that a status from an earlier screen share does not linger
    // when a window, the whiteboard or HDMI is chosen; RequestShare sets it again for a screen.
    ShareManager::GetInstance().SetShareDisplayStatus(ShareManager::DISPLAY_UNSET);
    // Kept in a member because EmitShareSelectConfirm reads it later. On ShareSource_None the
    // dialog stays open and the user can choose something else.
    m_iLastResult = RequestShare();
    if (m_iLastResult == ShareSource_None)
        return;
    ResetItemStyle(m_iCurSel);
    close();
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    // Reading the buttons after close() works because hiding leaves the options untouched; they
    // are reset on the next showing.
    const bool audio = pbShareAudio->isChecked();
    rtc.EnableShareAudio(audio);
    qInfo() << (audio ? "[APP]EnableShareAudio true" : "[APP]EnableShareAudio false");
    const bool smooth = pushButtonSmoothFirst->isChecked();
    rtc.SetQosPreference(smooth);
    qInfo() << (smooth ? "[APP]SetQosPreference true" : "[APP]SetQosPreference false");
    // Tests the pointer directly, since going through VCDSourceDialog() would create the settings
    // dialog just to hide it.
    if (m_pDlgVCDSource)
        m_pDlgVCDSource->hide();
    pushButtonVCDSetting->hide();
}

void DlgSelectShareSource::CloseAndReset()
{
    ResetItemStyle(m_iCurSel);
    close();
}

void DlgSelectShareSource::on_pushButtonScreenShareCancel_clicked()
{
    // Cancel also turns this flag off, which the close button does not do.
    MeetingRoomShareManager::Instance()->SetOtherShareRtcFirst(false);
    CloseAndReset();
}

void DlgSelectShareSource::on_pushButtonClose_clicked() { CloseAndReset(); }

void DlgSelectShareSource::onClickMacBtn(int iBtnType, QPushButton*)
{
    // Reacts to button type 0 alone and ignores the others.
    if (iBtnType == 0)
        CloseAndReset();
}

// Gives the style for both option buttons. The check mark is a style sheet image, so it does not
// follow the checked state by itself and has to be set again after each change.
QString DlgSelectShareSource::OptionLook(bool checked)
{
    QString image;
    if (IsNewSkin())
        image = checked ? QStringLiteral(":/Image/skin2/VideoSvg/CheckRadio_Check1.svg")
                        : QStringLiteral(":/Image/skin2/VideoSvg/CheckRadio_UnCheck1.svg");
    else
        image = checked ? QStringLiteral(":/Image/login/duoxuan_2x.svg") : QStringLiteral(":/Image/login/weixuan_2x.svg");
    return "border-style:none;image: url(" + image + ");";
}

// Runs on user clicks and is also called directly by the constructor and showEvent. It stores the
// choice; the engine receives it when OK succeeds.
void DlgSelectShareSource::on_pushButtonSmoothFirst_clicked(bool bChecked)
{
    qInfo() << "[APP]on_pushButtonSmoothFirst_clicked bChecked:" << bChecked;
    pushButtonSmoothFirst->setStyleSheet(OptionLook(bChecked));
    CGlobal::Instance().SetSmoothFirst(bChecked);
}

void DlgSelectShareSource::on_pbShareAudio_clicked(bool bChecked)
{
    qInfo() << "[APP]on_pbShareAudio_clicked bChecked:" << bChecked;
    pbShareAudio->setStyleSheet(OptionLook(bChecked));
    CGlobal::Instance().SetShareAudio(bChecked);
}

// Made when first needed: only an HDMI share uses it. Its OpenGL preview
// switches this dialog to OpenGL composition, whose clean-up re-activated
// the dialog while it was being destroyed (a dangling active window).
DlgSelectVCDSource* DlgSelectShareSource::VCDSourceDialog()
{
    // The settings dialog is a child of this one and is deleted with it. It is hidden at first
    // because RequestShare needs its device list without showing it.
    if (!m_pDlgVCDSource) {
        m_pDlgVCDSource = new DlgSelectVCDSource(this);
        m_pDlgVCDSource->hide();
    }
    return m_pDlgVCDSource;
}

void DlgSelectShareSource::on_pushButtonVCDSetting_clicked()
{
    VCDSourceDialog()->showNormal();
}

// Tests the pointer so that asking about visibility does not create the settings dialog.
bool DlgSelectShareSource::IsVCDSettingVisible() const { return m_pDlgVCDSource && m_pDlgVCDSource->isVisible(); }

// Moves the frameless dialog with the mouse, using press and move events passed in by the caller.
// A move counts if the left button alone is held.
void DlgSelectShareSource::HandleDragEvent(QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        showNormal();
        raise();
        m_ptDrag = static_cast<QMouseEvent*>(event)->globalPos();
    } else if (event->type() == QEvent::MouseMove) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->buttons() != Qt::LeftButton)
            return;
        // Adds the distance since the last event: from position (100,100), a drag from (300,200)
        // to (310,205) gives (110,105). Storing the new point afterwards keeps the next step from
        // adding the same distance again.
        move(pos() + mouse->globalPos() - m_ptDrag);
        m_ptDrag = mouse->globalPos();
    }
}

// Announces the last successful choice on the hub. For a window or screen the second value is an
// index into the records, so it has to be sent before another refresh replaces them. The
// whiteboard and HDMI have no record and send 0; after ShareSource_None nothing is sent.
void DlgSelectShareSource::EmitShareSelectConfirm()
{
    QGlobalData* hub = QGlobalData::Instance();
    switch (m_iLastResult) {
    case ShareSource_Window: emit hub->sigShareSelectConfirm(ShareSource_Window, m_iChosenWindow); break;
    case ShareSource_Screen: emit hub->sigShareSelectConfirm(ShareSource_Screen, m_iChosenScreen); break;
    case ShareSource_Whiteboard:
    case ShareSource_Hdmi: emit hub->sigShareSelectConfirm(m_iLastResult, 0); break;
    default: break;
    }
}

// Follows the current selection, not the last confirmed window, and returns null when something
// other than a window is selected. The dialog owns the record; it also stays available while the
// dialog is hidden, until the next refresh.
ShareWindowItem* DlgSelectShareSource::GetSelectedWindowItem() const
{
    for (ShareWindowItem* w : m_vecWindowItems)
        if (w->position == m_iCurSel)
            return w;
    return nullptr;
}

ShareScreenItem* DlgSelectShareSource::GetChosenScreenItem() const
{
    for (ShareScreenItem* s : m_vecScreenItems)
        if (s->index == m_iChosenScreen)
            return s;
    return nullptr;
}
