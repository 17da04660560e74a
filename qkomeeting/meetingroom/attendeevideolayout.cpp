// The video area hosting the screen module.
#include "attendeevideolayout.h"

#include "captionfloatbar.h"
#include "common/utility.h"
#include "qglobaldata.h"
#include "qtvideohelper.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/kosignalhelper.h>

#include <KOScreenMod2/koscreenwin32.h>
#include <KOScreenMod2/qdlgmain.h>
#include <KOScreenMod2/qdlgscreen.h>

#include <QDebug>
#include <QGridLayout>
#include <QMutexLocker>
#include <QResizeEvent>

// Sets up an empty, margin-free area only. The screen module comes later, from InitGL, which hands
// this widget to it.
AttendeeVideoLayout::AttendeeVideoLayout(QWidget* parent) : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("AttendeeVideoLayout"));
    resize(885, 576);
    setWindowTitle(tr("Form"));
    m_pGrid = new QGridLayout(this);
    m_pGrid->setObjectName(QStringLiteral("gridLayout"));
    m_pGrid->setSpacing(0);
    m_pGrid->setContentsMargins(0, 0, 0, 0);
    SetThemeStyleSheet(this, QStringLiteral(":/qss/meetingroom_attendeelayout.qss"));
    setAttribute(Qt::WA_TranslucentBackground);
}

AttendeeVideoLayout::~AttendeeVideoLayout()
{
    // The strip goes first, explicitly; left to the base class, it would outlive the module's
    // release below.
    delete m_pSubtitleArea;
    m_pSubtitleArea = nullptr;
    CGlobal& g = CGlobal::Instance();
    void* module = nullptr;
    {
        // The person map does not outlive the module; a frame that found
        // its tile just before is refused by the released module itself.
        QMutexLocker lock(&g.m_mutexScreenMod);
        QtVideoHelper::ExitMeeting();
        // The handle is taken and cleared under the lock, so whoever locks next reads null. The
        // release itself runs on the local copy, after the lock is dropped.
        module = g.m_hScreenMod;
        g.m_hScreenMod = nullptr;
    }
    if (module)
        KOScreen_Release(module);
}

// The handle in CGlobal decides whether there is anything to do. A failed creation leaves it null,
// so a later call tries again.
void AttendeeVideoLayout::InitGL()
{
    CGlobal& g = CGlobal::Instance();
    if (g.m_hScreenMod)
        return;
    // Kept in a named variable because constData points into it while KOScreen_Init runs.
    const QByteArray path = g.GetUserDataPath().toUtf8();
    void* module = KOScreen_Init(this, path.constData(), video_layout_gl_callback);
    {
        QMutexLocker lock(&g.m_mutexScreenMod);
        g.m_hScreenMod = module;
    }
    if (!module) {
        qWarning() << "[APP]InitGL: the screen module could not be made";
        return;
    }
    auto* record = static_cast<ST_ScreenHdl*>(module);
    // Without a main dialog or screen the relays are skipped, but the module is still placed
    // below.
    QDlgScreen* screen = record->pDlgMain ? record->pDlgMain->GetDlgScreenPtr() : nullptr;
    if (screen) {
        QGlobalData* hub = QGlobalData::Instance();
        // The tile's pointer arrives untyped and is taken to be a CVideoCtrl. With this widget as
        // context, the connection ends when the widget is destroyed.
        connect(screen, &QDlgScreen::dlgScreenMicClick, this,
                [this](void* vcp) { emit layoutMicClick(static_cast<CVideoCtrl*>(vcp)); });
        connect(screen, &QDlgScreen::dlgScreenMoreClick, this,
                [this](void* vcp, int x) { emit layoutMoreClick(static_cast<CVideoCtrl*>(vcp), x); });
        // Focus switches and share geometry leave through the hub's signals, not through this
        // widget's own.
        connect(screen, &QDlgScreen::dlgScreenSwitFocus, this,
                [hub](void* vcp) { emit hub->sigDlgScreenSwitchFocus(vcp); });
        connect(screen, &QDlgScreen::sigShareWgtGeometry, this,
                [hub](QRect& rc) { emit hub->sigRemoteShareWgtGeometry(rc); });
        connect(hub, &QGlobalData::sigMeetingRoomHadMove, screen, &QDlgScreen::sigMeetingRoomHadMove);
    }
    qInfo() << "[APP]InitGL rect:" << rect();
    m_rcModule = rect();
    KOScreen_MoveWindow(module, m_rcModule, 1);
    if (CKoSignalHelper::GetInstance().IsMeetingTranslationRight())
        CreateSubtitleArea();
}

void AttendeeVideoLayout::CreateSubtitleArea()
{
    if (m_pSubtitleArea)
        return;
    m_pSubtitleArea = new DlgV2SubtitleArea(this, false);
    m_pSubtitleArea->setObjectName(QStringLiteral("captionStrip"));
    // An area of 885 by 576 gives a strip at y 50 that is 885 wide and 526 high.
    m_pSubtitleArea->setGeometry(SubtitleAreaRect(size()));
}

void AttendeeVideoLayout::HoverSubtitleArea(const QPoint& ptGlobal)
{
    if (m_pSubtitleArea && m_pSubtitleArea->isVisible())
        m_pSubtitleArea->OnHostMouseMove(m_pSubtitleArea->mapFromGlobal(ptGlobal));
}

bool AttendeeVideoLayout::PressSubtitleArea(const QPoint& ptGlobal)
{
    if (!m_pSubtitleArea || !m_pSubtitleArea->isVisible())
        return false;
    const QPoint point = m_pSubtitleArea->mapFromGlobal(ptGlobal);
    // The position must lie inside the strip before HitTest is asked, both in the strip's own
    // coordinates.
    return m_pSubtitleArea->rect().contains(point) && m_pSubtitleArea->HitTest(point);
}

QVector<QRect> AttendeeVideoLayout::TileRects() const
{
    return KOScreen_GetTileRects(CGlobal::Instance().m_hScreenMod);
}

void AttendeeVideoLayout::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    QRect rc = rect();
    // setLeft keeps the right edge, so it already narrows the rectangle by one, and setWidth takes
    // one more. A width of 885 becomes x 1 and width 883, which leaves one pixel column free on
    // either side.
    rc.setLeft(rc.left() + 1);
    rc.setWidth(rc.width() - 1);
    m_rcModule = rc;
    KOScreen_MoveWindow(CGlobal::Instance().m_hScreenMod, rc, 1);
    emit sigVideoLayoutResize();
    if (m_pSubtitleArea)
        m_pSubtitleArea->setGeometry(SubtitleAreaRect(size()));
}
