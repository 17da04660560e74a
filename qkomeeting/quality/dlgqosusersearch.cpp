/*
 * Implements a frameless pop-up for picking one attendee, with a search box above a hand-painted,
 * scrolling list. RefreshAttendees copies the hub's attendees into rows behind a default row, the
 * filter narrows them, and painting records where each visible row lies so a mouse press can be
 * matched to it. A pick is stored in m_selected before SelectMember is emitted; the pop-up passes
 * that on as sigAttendeeItemSelected and then hides. Showing the pop-up only resizes it, so the
 * attendees are reread by calling RefreshAttendeeList.
 */
#include "dlgqosusersearch.h"

#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "meetingroom/roomcontrolsresources.h"
#include "common/utility.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace {

// Icons are rendered at 40 by 40 but drawn at about half that size, so they are scaled down when
// painted. The on and off states are QImage and the rest QPixmap, which is why DrawItem switches
// between drawImage and drawPixmap.
struct QosImages {
    QImage cameraOn, cameraOff, audioOn, audioOff;
    QPixmap audioNone, cameraNone, check;
};

// Shared by every list and loaded by the first one.
const QosImages& Images()
{
    // The lambda runs on the first call alone, so an icon that failed to load then stays blank for
    // the rest of the process. Because it creates pixmaps, that call has to come from the GUI
    // thread after the application object exists.
    static const QosImages images = [] {
        QosImages i;
        const QString folder = GetSkinImagePath() + QStringLiteral("VideoSvg/");
        QGlobalFunc::GetSvgImage(folder + QStringLiteral("qos_camera_on.svg"), 40, 40, i.cameraOn, false);
        QGlobalFunc::GetSvgImage(folder + QStringLiteral("qos_camera_off.svg"), 40, 40, i.cameraOff, false);
        QGlobalFunc::GetSvgImage(folder + QStringLiteral("qos_audio_on.svg"), 40, 40, i.audioOn, false);
        QGlobalFunc::GetSvgImage(folder + QStringLiteral("qos_audio_off.svg"), 40, 40, i.audioOff, false);
        QGlobalFunc::GetSvgPixImage(folder + QStringLiteral("qos_audio_none.svg"), 40, 40, i.audioNone);
        QGlobalFunc::GetSvgPixImage(folder + QStringLiteral("qos_camera_none.svg"), 40, 40, i.cameraNone);
        QGlobalFunc::GetSvgPixImage(folder + QStringLiteral("ico_chose_white.svg"), 40, 40, i.check);
        return i;
    }();
    return images;
}

// Sized in pixels rather than points, so the text keeps fitting the fixed 20-pixel name box
// whatever the screen's DPI.
QFont ListFont()
{
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(14);
    return font;
}

} // namespace

// ---- list -------------------------------------------------------------------

listAttendeeWgt::listAttendeeWgt(QWidget* parent)
    : QWidget(parent)
{
    InitRoomControlsResources();
    Images();
    resize(240, 310);
}

// Rebuilds the rows while keeping the selection by user ID, since row positions can shift when
// people join or leave. An empty remembered ID stands for the default row; a remembered attendee
// who is no longer present also falls back to it.
void listAttendeeWgt::RefreshAttendees()
{
    const QString remembered = m_selected.qstrUserId;
    m_all.clear();
    QosAttendeeItem first;
    first.qstrName = QStringLiteral("默认");
    first.bDefault = true;
    if (remembered.isEmpty()) {
        first.bSelected = true;
        m_selected = first;
    }
    m_all.append(first);
    bool found = false;
    QGlobalData* hub = QGlobalData::Instance();
    for (CVideoCtrl* ctrl : qAsConst(hub->m_vecAttendee)) {
        // Null entries and controls the hub reports as deleted are dropped before any of their
        // fields are read.
        if (!ctrl || hub->IsVideoCtrlHadDelete(ctrl, false))
            continue;
        QosAttendeeItem item;
        // Device states are 2 for no device, 1 for on and 0 for off. A missing device wins over
        // the open flag, so an attendee without a microphone gets 2 even if m_bMicOpen is set.
        item.iMicState = !ctrl->m_bHasMic ? 2 : (ctrl->m_bMicOpen ? 1 : 0);
        item.iCameraState = !ctrl->m_bHasCamera ? 2 : (ctrl->m_bCameraOpen ? 1 : 0);
        item.qstrName = ctrl->GetName();
        item.qstrUserId = QString::fromStdString(ctrl->m_strUserId);
        if (!remembered.isEmpty() && item.qstrUserId == remembered) {
            item.bSelected = true;
            // Copies the fresh row over the old selection, so its name and device states are
            // current and not those of the earlier refresh.
            m_selected = item;
            found = true;
        }
        m_all.append(item);
    }
    if (!remembered.isEmpty() && !found) {
        m_all[0].bSelected = true;
        m_selected = m_all[0];
    }
    UpdateScrollRange();
}

// Acts like a click on the first row: it emits SelectMember, so the pop-up also announces the
// choice and hides. With no rows it does nothing and emits nothing.
void listAttendeeWgt::SelectFirst()
{
    QList<QosAttendeeItem>& shown = Shown();
    if (shown.isEmpty())
        return;
    for (int i = 0; i < shown.size(); ++i)
        shown[i].bSelected = i == 0;
    m_selected = shown[0];
    update();
    emit SelectMember();
}

// Matches a substring of the name, ignoring case by upper-casing both sides. The default row is
// matched by its label like the others. Empty text turns filtering off. m_filtered holds copies of
// the rows, not references into m_all.
void listAttendeeWgt::SetFilterText(QString text)
{
    text = text.toUpper();
    m_filtered.clear();
    m_bFilter = !text.isEmpty();
    if (m_bFilter) {
        for (const QosAttendeeItem& item : qAsConst(m_all))
            if (item.qstrName.toUpper().contains(text))
                m_filtered.append(item);
    }
    UpdateScrollRange();
}

void listAttendeeWgt::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Painting starts at the first row that is at least partly visible, with a negative top when
    // it is cut off. If rows were 40 high, an offset of 50 would give index 1 and top -10.
    int index = m_iScrollOffset / m_iRowHeight;
    int top = 0;
    if (index * m_iRowHeight < m_iScrollOffset)
        top = index * m_iRowHeight - m_iScrollOffset;
    QList<QosAttendeeItem>& shown = Shown();
    if (m_bFilter && m_filtered.isEmpty()) {
        QFont font(QStringLiteral("Microsoft YaHei"));
        font.setPixelSize(14);
        painter.setFont(font);
        painter.setPen(QColor(QStringLiteral("#AFB1B3")));
        painter.drawText(QRect((width() - 84) / 2 - 8, (height() - 20) / 2 - 28, 84, 20), Qt::AlignCenter,
                         QStringLiteral("没有搜索结果"));
        return;
    }
    // Only the rows painted now can be hit.
    for (QosAttendeeItem& item : shown)
        item.rcPaint = QRect();
    for (; index < shown.size() && top <= height(); ++index) {
        DrawItem(painter, shown[index], QRect(0, top, width(), m_iRowHeight));
        top += m_iRowHeight;
    }
    // Worked out again on every paint because UpdateScrollRange returns early while the list is
    // hidden, and SetScrollPos clamps against this height.
    m_iContentHeight = shown.size() * m_iRowHeight;
    // The handle takes the same share of the list as the list takes of its content: 310 high over
    // 620 of content gives 155. With no content it is made longer than the list, which stops
    // PaintScrollBar from drawing it.
    m_iHandleLength = m_iContentHeight > 0 ? int(double(height()) / m_iContentHeight * height()) : height() + 10;
    PaintScrollBar(painter);
}

// Stores the row's box for SelectItemAt before drawing, so what is painted and what can be clicked
// stay the same area.
void listAttendeeWgt::DrawItem(QPainter& painter, QosAttendeeItem& item, const QRect& box)
{
    item.rcPaint = box;
    const QosImages& images = Images();
    if (item.bSelected)
        painter.drawPixmap(QRect(box.x(), box.y() + 10, 16, 16), images.check);
    painter.setFont(ListFont());
    painter.setPen(QColor(QStringLiteral("#FFFFFF")));
    // The 22-pixel indent leaves room for the 16-pixel tick. The name ends at 132, clear of the
    // microphone icon, which starts at 170 in a list 240 wide; longer names are elided.
    const QRect nameBox(box.left() + 22, box.top() + 8, 110, 20);
    painter.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(item.qstrName, Qt::ElideRight, 110));
    if (item.bDefault)
        return;
    // A QRect built from two points includes both corners, so this icon and the camera's are 21
    // pixels wide and high, not 20.
    const QRect mic(QPoint(width() - 70, box.top() + 8), QPoint(width() - 50, box.top() + 28));
    if (item.iMicState == 2)
        painter.drawPixmap(mic, images.audioNone);
    else
        painter.drawImage(mic, item.iMicState == 1 ? images.audioOn : images.audioOff);
    const QRect camera(QPoint(width() - 38, box.top() + 8), QPoint(width() - 18, box.top() + 28));
    if (item.iCameraState == 2)
        painter.drawPixmap(camera, images.cameraNone);
    else
        painter.drawImage(camera, item.iCameraState == 1 ? images.cameraOn : images.cameraOff);
}

// Tests the boxes left by the last paint; rows scrolled out of view have empty ones and cannot
// match. The loop runs to the end even after a hit so that the previous row loses its mark.
// m_selected is written on a hit only.
bool listAttendeeWgt::SelectItemAt(const QPoint& point)
{
    QList<QosAttendeeItem>& shown = Shown();
    int hit = -1;
    for (int i = 0; i < shown.size(); ++i) {
        if (hit < 0 && shown[i].rcPaint.contains(point)) {
            hit = i;
            shown[i].bSelected = true;
        } else {
            shown[i].bSelected = false;
        }
    }
    if (hit >= 0)
        m_selected = shown[hit];
    update();
    return hit >= 0;
}

// Called after the set of rows changes. An offset beyond the new content goes back to the top,
// which matters when a filter shortens a list that was scrolled down.
void listAttendeeWgt::UpdateScrollRange()
{
    if (!isVisible())
        return;
    const int n = Shown().size();
    if (n == 0)
        m_iHandleLength = height() + 10;
    else if (height() < 100)
        m_iHandleLength = 4096;
    else
        m_iHandleLength = int(double(height()) / (n * m_iRowHeight) * height());
    m_iContentHeight = n * m_iRowHeight;
    if (m_iScrollOffset > m_iContentHeight)
        m_iScrollOffset = 0;
    update();
}

void listAttendeeWgt::PaintScrollBar(QPainter& painter)
{
    // A handle longer than the list means everything fits, so no bar is drawn.
    if (height() < m_iHandleLength)
        return;
    // Maps the offset to the same fraction of the list's height: offset 310 of 620 in a list 310
    // high puts the handle at 155, and its length of 155 then ends exactly at the bottom.
    const int top = m_iContentHeight > 0 ? int(double(m_iScrollOffset) / m_iContentHeight * height()) : 0;
    m_rcHandle = QRect(width() - 6, top, 6, m_iHandleLength);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(GetBtnCancelColor()));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawRoundedRect(m_rcHandle, 4, 4);
}

void listAttendeeWgt::SetScrollPos(int value)
{
    m_iScrollOffset = value;
    // The upper limit has to be applied before the lower one. Content of 200 in a list 310 high
    // gives a limit of -110, which the second test lifts to 0.
    if (m_iScrollOffset > m_iContentHeight - height())
        m_iScrollOffset = m_iContentHeight - height();
    if (m_iScrollOffset < 0)
        m_iScrollOffset = 0;
    update();
}

// A positive delta moves towards the top, matching both a wheel turned away from the user and
// content dragged downwards.
void listAttendeeWgt::ScrollBy(int delta)
{
    SetScrollPos(m_iScrollOffset - delta);
}

void listAttendeeWgt::wheelEvent(QWheelEvent* event)
{
    // Touchpads may report exact pixels, which are preferred. Otherwise the angle, given in
    // eighths of a degree, becomes one pixel per degree: a usual wheel step of 120 scrolls 15.
    QPoint delta = event->pixelDelta();
    if (delta.isNull())
        delta = QPoint(qRound(event->angleDelta().x() / 8.0), qRound(event->angleDelta().y() / 8.0));
    if (!delta.isNull())
        ScrollBy(delta.y());
    event->accept();
}

// The handle is tested first because it lies over the rows' right edge. A press on a row selects
// at once and starts no drag; one that hits neither starts dragging the content.
void listAttendeeWgt::mousePressEvent(QMouseEvent* event)
{
    if (m_rcHandle.contains(event->pos())) {
        m_bHandleDrag = true;
    } else if (SelectItemAt(event->pos())) {
        emit SelectMember();
        return;
    }
    m_ptLast = event->pos();
    m_bContentDrag = true;
}

void listAttendeeWgt::mouseMoveEvent(QMouseEvent* event)
{
    // Tested before the content drag, because a press on the handle sets both flags.
    if (m_bHandleDrag) {
        // Centres the handle on the pointer. With a list 200 high, content of 400 and a handle of
        // 100, a pointer at 100 gives y 50 and so an offset of 100, halfway through the scroll
        // range.
        const int y = event->pos().y() - m_rcHandle.height() / 2;
        SetScrollPos(int(double(y) / height() * m_iContentHeight));
        m_ptLast = event->pos();
    } else if (m_bContentDrag) {
        ScrollBy(event->pos().y() - m_ptLast.y());
        m_ptLast = event->pos();
        update();
    }
}

void listAttendeeWgt::mouseReleaseEvent(QMouseEvent*)
{
    m_bHandleDrag = false;
    m_bContentDrag = false;
}

// ---- pop-up -------------------------------------------------------------------

DlgQosUserSearch::DlgQosUserSearch(QWidget* parent)
    : QWidget(parent)
{
    InitRoomControlsResources();
    setObjectName(QStringLiteral("DlgQosUserSearchClass"));
    setWindowTitle(QStringLiteral("DlgQosUserSearch"));
    resize(260, 364);
    frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    frame->setGeometry(0, 0, 260, 364);
    lineEditSearch = new QLineEdit(frame);
    lineEditSearch->setObjectName(QStringLiteral("lineEditSearch"));
    lineEditSearch->setGeometry(16, 16, 228, 32);

    setWindowFlags(Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    SetThemeStyleSheet(this, QStringLiteral(":/qss/meetingroom/GroupDiscussionAssign.qss"));
    m_pBackground = QGlobalFunc::AddShadowFrame(this, frame, 8, false, false);
    m_pList = new listAttendeeWgt(frame);
    m_pList->move(16, 52);

    m_pSearchAction = new QAction(lineEditSearch);
    m_pSearchAction->setIcon(QIcon(QStringLiteral(":/Image/sousuo_2x.png")));
    lineEditSearch->addAction(m_pSearchAction, QLineEdit::LeadingPosition);
    lineEditSearch->setAttribute(Qt::WA_MacShowFocusRect, false);
    lineEditSearch->setPlaceholderText(QStringLiteral("搜索"));
    lineEditSearch->setContextMenuPolicy(Qt::NoContextMenu);
    lineEditSearch->setStyleSheet(QStringLiteral("background:%1;color:%2;border: 0px solid %3;")
                                      .arg(GetWidgetBkColor(), GetFontColor(false), GetWidgetBkColor()) +
                                  QStringLiteral("border: 0px solid white;") + QStringLiteral("border-radius: 4px;"));
    // Owned by the search box but not added to it until there is text. Triggering it clears the
    // box, and the resulting textChanged removes the button and lifts the filter.
    m_pClearAction = new QAction(lineEditSearch);
    m_pClearAction->setIcon(QIcon(QStringLiteral(":/Image/VideoSvg/btn_dele_search.svg")));
    connect(m_pClearAction, &QAction::triggered, lineEditSearch, &QLineEdit::clear);
    // The widget filters its own events, so eventFilter sees its activation changes.
    installEventFilter(this);
    connect(lineEditSearch, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_pList->SetFilterText(text);
        if (text.isEmpty())
            lineEditSearch->removeAction(m_pClearAction);
        else
            lineEditSearch->addAction(m_pClearAction, QLineEdit::TrailingPosition);
    });
    // The signal goes out before hiding, so directly connected slots run while the pop-up is still
    // visible and can already read the new choice through GetSelectedAttendee.
    connect(m_pList, &listAttendeeWgt::SelectMember, this, [this] {
        emit sigAttendeeItemSelected();
        hide();
    });
}

// Relies on the textChanged handler adding and removing the action, so it tells whether the box
// currently holds text.
bool DlgQosUserSearch::IsClearShown() const
{
    return lineEditSearch->actions().contains(m_pClearAction);
}

void DlgQosUserSearch::RefreshAttendeeList()
{
    m_pList->RefreshAttendees();
}

// Returns a copy, which later refreshes of the list do not change.
QosAttendeeItem DlgQosUserSearch::GetSelectedAttendee() const
{
    return m_pList ? m_pList->GetSelectedItem() : QosAttendeeItem();
}

void DlgQosUserSearch::SelectFirst()
{
    m_pList->SelectFirst();
}

// Sizes are chosen at each show because the attendee count may have changed. The default row comes
// on top of the count, so five attendees make six rows in the short form. The list starts at 52
// inside the frame, so its 230 exactly fills the short 282, and its 310 leaves 2 pixels in the
// tall 364.
void DlgQosUserSearch::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    const int shadow = QGlobalFunc::ScaleFor4K(16);
    m_pBackground->move(shadow, shadow);
    const bool many = QGlobalData::Instance()->m_vecAttendee.size() > 5;
    m_pBackground->setFixedHeight(many ? 364 : 282);
    frame->setFixedHeight(many ? 364 : 282);
    m_pList->setFixedHeight(many ? 310 : 230);
    frame->setGeometry(m_pBackground->geometry());
}

// Closes the pop-up once another window, or none, becomes active. The event is still passed on,
// not consumed.
bool DlgQosUserSearch::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this && event->type() == QEvent::ActivationChange && QApplication::activeWindow() != this)
        hide();
    return QWidget::eventFilter(watched, event);
}
