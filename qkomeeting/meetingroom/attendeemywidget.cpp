/*
 * Paints attendees, attendees from the source's MicOn list, or invitees, and turns mouse input
 * into hub signals. A slot recounts the rows and sizes the scroll bar; painting then reads the row
 * source afresh and records the rectangles of the buttons it lays out. Presses and hover are
 * tested against those recorded rectangles, so they depend on an earlier paint. Scroll offset,
 * content height and bar length are shared by the modes, and m_bUnJoinList decides which painter
 * runs and which slot may change them.
 */
#include "attendeemywidget.h"

#include "panelresources.h"

#include "common/utility.h"
#include "messagetip.h"
#include "panelparticipants.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "toast.h"
#include "videoctrl.h"

#include <QDebug>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Row pitch in pixels. Content height, the first visible row and the row rectangles are all
// computed from it, so they must keep using the same value or scrolling and painting drift apart.
constexpr int kRow = 48;

struct Pictures {
    QImage cameraOpen, cameraClose, micOpen, micClose, cameraNone, micNone, more, forbid, empty, radioOn, radioOff;
};

// Rendered once per process, shared by every list.
const Pictures& Images()
{
    static const Pictures pictures = [] {
        // Each picture is rendered at twice the size it is drawn at: 40 for the 20-pixel buttons,
        // 32 for the 16-pixel marks and radios, 200 for the 100-pixel empty image.
        Pictures p;
        auto svg = [](const char* name, int size) {
            QImage image;
            QGlobalFunc::GetSvgImage(QStringLiteral(":/Image/attendee/") + QLatin1String(name), size, size, image,
                                     false);
            return image;
        };
        p.cameraOpen = svg("AttendeeCameraOpen.svg", 40);
        p.cameraClose = svg("AttendeeCameraClose.svg", 40);
        p.micOpen = svg("AttendeeMicOpen.svg", 40);
        p.micClose = svg("AttendeeMicClose.svg", 40);
        p.cameraNone = svg("tool_button_cameranone2.svg", 40);
        p.micNone = svg("tool_button_audionone2.svg", 40);
        p.more = svg("canhuizhegengduo.svg", 40);
        p.forbid = svg("MeetingTips.svg", 32);
        p.empty = svg("noAttendee.svg", 200);
        p.radioOn = svg("wb_radio_check.svg", 32);
        p.radioOff = svg("wb_radio_uncheck.svg", 32);
        return p;
    }();
    return pictures;
}

// The order of the tests matters: role comes before self, so a host looking at their own row gets
// the combined label and not just the "me" one. The guest or audience label is the last choice,
// given only when there are viewers and the local role is below 3. An empty result makes the row a
// single centred line.
QString RoleLabel(const AttendeeRow& row, int localRole, bool hasViewer)
{
    if (row.role == 1)
        return row.self ? QObject::tr("(主持人，我)") : QObject::tr("(主持人)");
    if (row.role == 2)
        return row.self ? QObject::tr("(管理员，我)") : QObject::tr("(管理员)");
    if (row.self)
        return QObject::tr("(我)");
    if (hasViewer && localRole < 3)
        return row.identity == 1 ? QObject::tr("(嘉宾)") : QObject::tr("(观众)");
    return QString();
}

// Roles 1 and 2 are the host and the administrator, as labelled in RoleLabel. This test gates the
// camera and microphone buttons of other people's rows and all invitee buttons.
bool IsManager(int role)
{
    return role == 1 || role == 2;
}

} // namespace

AttendeeMyWidget::AttendeeMyWidget(QWidget* parent)
    : QWidget(parent)
    , m_source(std::make_shared<HubAttendeeRows>())
{
    InitPanelResources();
    // Without tracking, move events arrive only while a button is held, and hover effects would
    // not work.
    setMouseTracking(true);
    // Renders the pictures now, so that the first paint does not have to wait for them.
    Images();
    m_pForbidTip = new MessageTip(tr("该用户端暂不支持“禁止截屏”"), this, 0);
    m_pForbidTip->hide();
    QGlobalData* hub = QGlobalData::Instance();
    connect(hub, &QGlobalData::sigUpdateAttendeeWidget, this, &AttendeeMyWidget::slotUpdateAttendeeWidget);
    connect(hub, &QGlobalData::sigKoChatUnJoinListUpdate, this, [this] {
        if (m_bUnJoinList)
            slotUpdateKoChatUnJoinList();
    });
    // The signal's argument is ignored because painting asks the source for the current setting. A
    // hidden widget needs no repaint here, as showEvent asks for one.
    connect(hub, &QGlobalData::sigOpenForbidScreenShot, this, [this](bool) {
        if (isVisible())
            update();
    });
}

AttendeeMyWidget::~AttendeeMyWidget()
{
    // Buttons are created without a parent and the invitee items are plain structs, so both must
    // be deleted by hand. The tip is a child widget and goes with this one.
    ClearButtons();
    ClearUnJoinItems();
}

void AttendeeMyWidget::SetRowSource(std::shared_ptr<IAttendeeRowSource> source)
{
    // A null source is ignored, which keeps m_source non-null; the other methods use it without a
    // check. Setting a source neither recounts nor repaints, so the matching update slot has to
    // run afterwards.
    if (source)
        m_source = std::move(source);
}

void AttendeeMyWidget::SetForWhiteBoard(bool on)
{
    m_bForWhiteBoard = on;
    if (on)
        slotUpdateAttendeeWidget();
}

void AttendeeMyWidget::SetColor(const QColor& color)
{
    m_bgColor = color;
    update();
}

void AttendeeMyWidget::SetXPos(int x)
{
    m_iXPos = x;
    update();
}

// ---- counts and scrolling -----------------------------------------------------------

std::vector<AttendeeRow> AttendeeMyWidget::CurrentRows() const
{
    return m_source->Rows(m_bMicOnList ? IAttendeeRowSource::List::MicOn : IAttendeeRowSource::List::Attendees);
}

// The bar takes the same share of the height that the visible part has of the content. With a
// height of 480 and 20 rows, the content is 960 and the bar 240. With 5 rows the formula gives
// 960, more than the height, and DrawScrollBar takes that as "no bar needed". For an empty list,
// height() + 10 has the same effect and avoids a division by zero.
void AttendeeMyWidget::UpdateScrollbar(int count)
{
    if (count <= 0)
        m_iScrollbarH = height() + 10;
    else
        m_iScrollbarH = static_cast<int>(static_cast<double>(height()) / (count * kRow) * height());
    m_iAllItemHeight = count * kRow;
}

void AttendeeMyWidget::slotUpdateAttendeeWidget()
{
    // The bar length and content height belong to the invitee list in this mode; an attendee count
    // must not overwrite them.
    if (m_bUnJoinList)
        return;
    const int count = static_cast<int>(CurrentRows().size());
    if (m_bMicOnList)
        emit sigUpdateMicOnNum(count);
    UpdateScrollbar(count);
    // A list lower than 100 px shows no scroll bar.
    if (count > 0 && height() < 100)
        m_iScrollbarH = 4096;
    if (m_iScrollY > m_iAllItemHeight)
        m_iScrollY = 0;
    qInfo() << "[APP]slotUpdateAttendeeWidget iAttendeeNum:" << count << rect() << m_iScrollbarH << m_iAllItemHeight
            << m_bForWhiteBoard;
    update();
}

void AttendeeMyWidget::slotUpdateKoChatUnJoinList()
{
    if (!m_bUnJoinList)
        return;
    int count = static_cast<int>(m_source->Invitees().size());
    // During a search the count must come from the results, since those are the rows
    // PaintUnJoinList lays out. The offset goes back to the top on each update while searching,
    // because a shorter result could otherwise lie wholly above the view.
    if (m_source->SearchingInvitees()) {
        count = static_cast<int>(m_source->InviteeSearch().size());
        m_iScrollY = 0;
    }
    UpdateScrollbar(count);
    update();
}

int AttendeeMyWidget::Clamp(int y) const
{
    // The upper limit is applied first and the lower one last. Content of 240 in a height of 480
    // gives a limit of -240, which the outer max lifts to 0, so a short list stays at the top.
    // Content of 960 allows offsets from 0 to 480.
    return std::max(0, std::min(y, m_iAllItemHeight - height()));
}

void AttendeeMyWidget::ScrollBy(int dy)
{
    // A positive dy moves the content down, like a finger dragging it, so it is subtracted from
    // the offset.
    m_iScrollY = Clamp(m_iScrollY - dy);
    update();
}

void AttendeeMyWidget::SetScrollPos(int y)
{
    m_iScrollY = Clamp(y);
    update();
}

void AttendeeMyWidget::wheelEvent(QWheelEvent* event)
{
    // Pixel deltas from touchpads are used as they are. Otherwise the angle, given in eighths of a
    // degree, becomes one pixel per degree: a usual wheel notch of 120 scrolls 15 pixels.
    const int delta = !event->pixelDelta().isNull() ? event->pixelDelta().y()
                                                    : static_cast<int>(std::lround(event->angleDelta().y() / 8.0));
    ScrollBy(delta);
    event->accept();
}

// ---- painting ---------------------------------------------------------------------------

void AttendeeMyWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_bUnJoinList)
        PaintUnJoinList(painter);
    else
        PaintAttendeeList(painter);
}

void AttendeeMyWidget::PaintEmpty(QPainter& painter, const QString& text, int textX)
{
    m_strEmptyText = text;
    // Picture and text line are centred together, hence the 32 for the text. At a height of 400
    // the picture starts at 134 and the text at 234.
    const QRect image((width() - 100) / 2, (height() - 32 - 100) / 2, 100, 100);
    painter.drawImage(image, Images().empty);
    painter.setPen(QColor(QStringLiteral("#AFB1B3")));
    painter.setFont(GetYaHeiFont(14));
    painter.drawText(QRect(textX, image.bottom() + 1, width() - textX, 32), Qt::AlignCenter, text);
}

void AttendeeMyWidget::ClearButtons()
{
    qDeleteAll(m_listButton);
    m_listButton.clear();
}

void AttendeeMyWidget::ClearUnJoinItems()
{
    qDeleteAll(m_listUnJoinItem);
    m_listUnJoinItem.clear();
}

void AttendeeMyWidget::PaintAttendeeList(QPainter& painter)
{
    const auto list = m_bMicOnList ? IAttendeeRowSource::List::MicOn : IAttendeeRowSource::List::Attendees;
    const std::vector<AttendeeRow> rows = m_source->Rows(list);
    const bool searching = m_source->Searching(list);
    // The lists recorded by the previous paint are dropped first, also when the list turns out
    // empty, so that presses cannot hit buttons that are no longer on screen.
    ClearButtons();
    m_vecForbidRect.clear();
    m_listPaintedNames.clear();
    m_strEmptyText.clear();
    painter.fillRect(rect(), m_bgColor);
    // An empty attendee list without a search shows just the background; only a search or the
    // microphone list has a text for it.
    if (rows.empty() && (searching || m_bMicOnList)) {
        PaintEmpty(painter, searching ? tr("没有搜索结果") : tr("没有未静音的参会者"), 0);
        return;
    }
    const int localRole = m_source->LocalRole();
    const bool forbidOn = m_source->ForbidScreenShotOn();
    const bool hasViewer = m_source->HasViewer();
    painter.setFont(GetYaHeiFont(14));
    // Starts at the row cut by the top edge. At offset 100 that is row 2, drawn at 96 - 100 = -4,
    // so its upper 4 pixels fall outside.
    const size_t first = static_cast<size_t>(m_iScrollY / kRow);
    int y = static_cast<int>(first) * kRow - m_iScrollY;
    for (size_t i = first; i < rows.size() && y <= height(); ++i) {
        // The local user is left out of the whiteboard selection. Skipping before y advances lets
        // the next row close the gap.
        if (m_bForWhiteBoard && rows[i].self)
            continue;
        DrawAttendeeItem(painter, rows[i], QRect(m_iXPos, y, width() - m_iXPos, kRow), localRole, forbidOn, hasViewer);
        y += kRow;
    }
    DrawScrollBar(painter);
}

void AttendeeMyWidget::DrawAvatar(QPainter& painter, const QRect& rect, const QImage& head, int colorIndex,
                                  const QString& text)
{
    panelparticipants::PaintAvatar(painter, rect, head, colorIndex, text, 12);
}

void AttendeeMyWidget::DrawAttendeeItem(QPainter& painter, const AttendeeRow& row, const QRect& rect, int localRole,
                                        bool forbidOn, bool hasViewer)
{
    const int headX = m_bForWhiteBoard ? rect.x() : rect.x() + (m_bWideMargin ? 20 : 4);
    const QRect head(headX, rect.y() + (kRow - m_iHeadSize) / 2, m_iHeadSize, m_iHeadSize);
    const QString label = RoleLabel(row, localRole, hasViewer);
    const int textX = head.x() + m_iHeadSize + 12;
    QRect nameRect(textX, rect.y() + (kRow - 20) / 2, 145, 20);
    QRect labelRect(textX, rect.y() + (kRow - 18) / 2, 145, 18);
    // Two lines take 21 + 18 = 39 pixels, so the name starts 4 pixels below the row's top and the
    // label 25. A lone name of 20 pixels starts at 14.
    if (!label.isEmpty()) {
        nameRect.moveTop(rect.y() + (kRow - 39) / 2);
        labelRect.moveTop(nameRect.y() + 21);
    }
    if (row.headSmall.isNull())
        painter.fillRect(head, m_bgColor);
    DrawAvatar(painter, head, row.headSmall, row.colorIndex, row.shortName);

    // Marks other participants whose client cannot block screenshots while blocking is on. The
    // narrower name leaves room for the mark.
    const bool mark = forbidOn && !row.self && !row.canForbidScreenshot;
    if (mark)
        nameRect.setWidth(140);
    const QFont font = GetYaHeiFont(14);
    int drawn = 0;
    const QString name = ElideName(row.name, nameRect.width(), font, &drawn);
    // Shrinks the rectangle to the text as drawn, because the mark is placed at its right edge and
    // should follow the name closely.
    nameRect.setWidth(drawn + 5);
    m_listPaintedNames << name;
    painter.setFont(font);
    painter.setPen(QColor(GetFontColor()));
    painter.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, name);
    if (!label.isEmpty()) {
        painter.setFont(GetYaHeiFont(12));
        painter.setPen(QColor(GetLightFontColor()));
        painter.drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter, label);
        painter.setFont(font);
    }
    if (!m_bForWhiteBoard && mark) {
        const QRect markRect(nameRect.right(), nameRect.top() + 4, 16, 16);
        painter.drawImage(markRect, Images().forbid);
        m_vecForbidRect.push_back(markRect);
    }
    if (m_bForWhiteBoard)
        DrawWhiteBoardRadio(painter, row, rect);
    else
        DrawItemButtons(painter, row, rect, localRole);
}

// A text that fits is returned unchanged with its own width; a cut one reports the full width.
QString AttendeeMyWidget::ElideName(const QString& text, int width, const QFont& font, int* drawn)
{
    const QFontMetrics metrics(font);
    const int full = metrics.horizontalAdvance(text);
    if (full <= width) {
        if (drawn)
            *drawn = full;
        return text;
    }
    const int dots = metrics.horizontalAdvance(QStringLiteral("..."));
    QString result;
    for (const QChar c : text) {
        result += c;
        // The test runs after the character is added, so the last one may go past the limit.
        // Reserving two ellipses while appending one gives it room. With characters of 14, dots of
        // 12 and a width of 145, it stops at nine: 126 + 24 exceeds 145, yet the result takes 138.
        // At least one character is kept, however small the width.
        if (width < metrics.horizontalAdvance(result) + 2 * dots)
            break;
    }
    if (drawn)
        *drawn = width;
    return result + QStringLiteral("...");
}

void AttendeeMyWidget::DrawItemButtons(QPainter& painter, const AttendeeRow& row, const QRect& rect, int localRole)
{
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const int y = rect.y() + (kRow - 20) / 2;
    const Pictures& p = Images();
    // Microphone and camera appear on all rows for a local role above 2; for lower roles only rows
    // with identity 1 have them. The "more" button is drawn either way.
    const bool devices = localRole > 2 || row.identity == 1;
    if (devices) {
        // Buttons are placed from the widget's right edge, 32 pixels apart, and so do not shift
        // with m_iXPos.
        const QRect mic(width() - 98, y, 20, 20), camera(width() - 66, y, 20, 20);
        painter.drawImage(mic, !row.hasMic ? p.micNone : row.micOpen ? p.micOpen : p.micClose);
        painter.drawImage(camera, !row.hasCamera ? p.cameraNone : row.cameraOpen ? p.cameraOpen : p.cameraClose);
        // The state kept here is the one on screen. A press sends its opposite, so it asks for
        // what the user saw as the other state.
        m_listButton << new AttendeeItemButton(1, row.micOpen, mic, row.userId)
                     << new AttendeeItemButton(0, row.cameraOpen, camera, row.userId);
    }
    const QRect more(width() - 34, y, 20, 20);
    painter.drawImage(more, p.more);
    m_listButton << new AttendeeItemButton(2, false, more, row.userId);
    painter.restore();
}

void AttendeeMyWidget::DrawWhiteBoardRadio(QPainter& painter, const AttendeeRow& row, const QRect& rect)
{
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect radio(width() - 24, rect.y() + (kRow - 16) / 2, 16, 16);
    painter.drawImage(radio, row.annotateSelected ? Images().radioOn : Images().radioOff);
    m_listButton << new AttendeeItemButton(3, row.annotateSelected, radio, row.userId);
    painter.restore();
}

void AttendeeMyWidget::DrawScrollBar(QPainter& painter)
{
    // The early return leaves m_rectScrollbar from an earlier paint in place, which is why
    // mousePressEvent compares the heights again before trusting it.
    if (height() < m_iScrollbarH || m_iAllItemHeight <= 0)
        return;
    // Offset and bar use the same scale: at the end of 960 pixels in a height of 480, the offset
    // 480 puts the top at 240, and a bar of 240 ends at the bottom edge.
    m_rectScrollbar = QRect(width() - 7,
                            static_cast<int>(static_cast<double>(m_iScrollY) / m_iAllItemHeight * height()), 6,
                            m_iScrollbarH);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(GetBtnCancelColor()));
    painter.drawRoundedRect(m_rectScrollbar, 4, 4);
    painter.restore();
}

// ---- the invitee list ----------------------------------------------------------------------

void AttendeeMyWidget::PaintUnJoinList(QPainter& painter)
{
    const std::vector<InviteeRow> invitees = m_source->Invitees();
    ClearUnJoinItems();
    m_listPaintedNames.clear();
    m_strEmptyText.clear();
    std::vector<std::string> keys;
    for (const InviteeRow& r : invitees)
        keys.push_back(r.openId);
    // The text is chosen from the full list before the search replaces the keys, to tell "nobody
    // is left to join" from "no match".
    QString emptyText = invitees.empty() ? tr("没有未入会的参会者") : tr("没有搜索结果");
    if (m_source->SearchingInvitees())
        keys = m_source->InviteeSearch();
    painter.fillRect(rect(), m_bgColor);
    if (keys.empty()) {
        PaintEmpty(painter, emptyText, 10);
        return;
    }
    const bool manager = IsManager(m_source->LocalRole());
    painter.setFont(GetYaHeiFont(14));
    const size_t first = static_cast<size_t>(m_iScrollY / kRow);
    int y = static_cast<int>(first) * kRow - m_iScrollY;
    for (size_t i = first; i < keys.size() && y <= height(); ++i, y += kRow) {
        // Search results are only ids, so each is looked up among the invitees. An id without a
        // match leaves its slot blank, since y still advances, and the positions stay in step with
        // the counted height.
        const auto it = std::find_if(invitees.begin(), invitees.end(),
                                     [&](const InviteeRow& r) { return r.openId == keys[i]; });
        if (it != invitees.end())
            DrawUnJoinItem(painter, *it, QRect(m_iXPos, y, width() - m_iXPos, kRow), manager);
    }
    DrawScrollBar(painter);
}

void AttendeeMyWidget::DrawUnJoinItem(QPainter& painter, const InviteeRow& row, const QRect& rect, bool manager)
{
    // Both button rectangles are filled in even if the buttons are not shown; the bShow flags tell
    // which are. The item is recorded for non-managers too, and m_listUnJoinItem owns it until the
    // next paint.
    auto* item = new UnJoinItemRects;
    item->rectRow = rect;
    item->openId = row.openId;
    const int by = rect.y() + (kRow - 34) / 2;
    item->rectRemove = QRect(rect.right() - 140, by, 42, 34);
    item->rectCall = QRect(rect.right() - 90, by, 78, 34);
    QString status;
    // The status picks text and buttons together. While calling (10), only "cancel call" is
    // offered; 11 to 13 offer both remove and call again; 14 offers just call again. Other values,
    // 1 included, have no buttons.
    switch (row.status) {
    case 1: status = tr("已入会"); break;
    case 10: status = tr("正在呼叫中..."); item->bShowCall = true; break;
    case 11: status = tr("呼叫超时"); item->bShowCall = item->bReCall = item->bShowRemove = true; break;
    case 12: status = tr("呼叫被取消"); item->bShowCall = item->bReCall = item->bShowRemove = true; break;
    case 13: status = tr("已拒绝"); item->bShowCall = item->bReCall = item->bShowRemove = true; break;
    case 14: status = tr("待移除"); item->bShowCall = item->bReCall = true; break;
    default: break;
    }
    m_listUnJoinItem << item;

    const QRect head(rect.x() + (m_bWideMargin ? 20 : 4), rect.y() + (kRow - m_iHeadSize) / 2, m_iHeadSize,
                     m_iHeadSize);
    DrawAvatar(painter, head, row.head, 0, row.name.left(1));
    const int textX = head.x() + m_iHeadSize + 12;
    // The name ends 5 pixels before the leftmost visible button. In a row from 0 to 359 with the
    // narrow margin, the text starts at 48; with a remove button at 219 it ends at 214, leaving
    // 166 pixels.
    int right = item->rectCall.right() - 5;
    if (manager && item->bShowRemove)
        right = item->rectRemove.left() - 5;
    else if (manager && item->bShowCall)
        right = item->rectCall.left() - 5;
    QRect nameRect(textX, rect.y() + (kRow - 20) / 2, right - textX, 20);
    if (!status.isEmpty())
        nameRect.moveTop(rect.y() + (kRow - 39) / 2);
    const QFontMetrics metrics(GetYaHeiFont(14));
    const QString name = metrics.elidedText(row.name, Qt::ElideRight, std::max(0, nameRect.width() - 4));
    m_listPaintedNames << name;
    painter.setFont(GetYaHeiFont(14));
    painter.setPen(QColor(GetFontColor()));
    painter.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, name);
    if (!status.isEmpty()) {
        const QRect statusRect(textX, nameRect.y() + 21, item->rectCall.left() - 3 - textX, 18);
        painter.setFont(GetYaHeiFont(12));
        painter.setPen(QColor(GetLightFontColor()));
        painter.drawText(statusRect, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(GetYaHeiFont(12)).elidedText(status, Qt::ElideRight, statusRect.width()));
    }
    if (!manager)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(GetYaHeiFont(14));
    if (item->bShowRemove) {
        painter.setPen(QColor(QStringLiteral("#E0E0E0")));
        painter.setBrush(m_strHoverRemove == row.openId ? QBrush(QColor(GetBtnCancelPressedColor())) : Qt::NoBrush);
        painter.drawRoundedRect(item->rectRemove, 4, 4);
        painter.setPen(QColor(GetFontColor()));
        painter.drawText(item->rectRemove, Qt::AlignCenter, tr("移除"));
    }
    if (item->bShowCall) {
        const bool hover = m_strHoverCall == row.openId;
        if (item->bReCall) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(hover ? GetPressedBtnOkColor() : GetBtnOkColor()));
            painter.drawRoundedRect(item->rectCall, 4, 4);
            painter.setPen(QColor(QStringLiteral("#FFFFFF")));
            painter.drawText(item->rectCall, Qt::AlignCenter, tr("重新呼叫"));
        } else {
            painter.setPen(QColor(QStringLiteral("#E0E0E0")));
            painter.setBrush(hover ? QBrush(QColor(GetBtnCancelPressedColor())) : Qt::NoBrush);
            painter.drawRoundedRect(item->rectCall, 4, 4);
            painter.setPen(QColor(GetFontColor()));
            painter.drawText(item->rectCall, Qt::AlignCenter, tr("取消呼叫"));
        }
    }
    painter.restore();
}

// ---- presses and hover ------------------------------------------------------------------------

void AttendeeMyWidget::mousePressEvent(QMouseEvent* event)
{
    qInfo() << "[APP]AttendeeMyWidget::mousePressEvent pos:" << event->pos();
    // The scroll bar is tested first because it lies over the rows. Both flags are set here, so
    // mouseMoveEvent must check m_bPressScrollbar before m_bPress.
    if (m_rectScrollbar.isValid() && m_rectScrollbar.contains(event->pos()) && height() >= m_iScrollbarH) {
        m_bPressScrollbar = true;
        m_ptLast = event->pos();
        m_bPress = true;
        return;
    }
    // Only a press that no button took starts a content drag.
    if (!testPressButton(event->pos())) {
        m_bPress = true;
        m_ptLast = event->pos();
    }
}

bool AttendeeMyWidget::testPressButton(const QPoint& pt)
{
    return m_bUnJoinList ? testPressUnJoinButton(pt) : testPressAttendeeButton(pt);
}

bool AttendeeMyWidget::testPressAttendeeButton(const QPoint& pt)
{
    const bool manager = IsManager(m_source->LocalRole());
    QGlobalData* hub = QGlobalData::Instance();
    // Rows are copies: the participant is found again by id.
    std::vector<AttendeeRow> rows = CurrentRows();
    // Geometry and state come from the last paint, while devices and rights are read afresh. A
    // button whose participant has left is skipped. A press without the right, the device or a
    // video control falls out of the switch, so the method returns false and the press can start a
    // drag.
    for (AttendeeItemButton* button : m_listButton) {
        if (!button->GetRect().contains(pt))
            continue;
        const auto row = std::find_if(rows.begin(), rows.end(),
                                      [&](const AttendeeRow& r) { return r.userId == button->GetUserId(); });
        if (row == rows.end())
            continue;
        CVideoCtrl* ctrl = hub->GetVideoCtrlByUserID(row->userId);
        switch (button->GetType()) {
        case 0:
            if (!(manager || row->self))
                break;
            qInfo() << "[APP]AttendeeMyWidget::testButtonPress1 userName:" << row->name << ",iBtnType:" << 0;
            if (row->hasCamera && ctrl) {
                // Returning right after the signal matters: a slot that repaints at once would
                // delete the buttons this loop is walking over.
                emit hub->sigClickAttendeeCamera(ctrl, !button->GetState());
                return true;
            }
            break;
        case 1:
            if (!(manager || row->self))
                break;
            qInfo() << "[APP]AttendeeMyWidget::testButtonPress2 userName:" << row->name << ",iBtnType:" << 1;
            if (row->hasMic && ctrl) {
                emit hub->sigClickAttendeeMic(ctrl, !button->GetState());
                return true;
            }
            break;
        case 2:
            if (ctrl) {
                emit hub->sigClickAttendeeMore(ctrl);
                return true;
            }
            break;
        case 3:
            PressRadio(row->userId);
            return true;
        default:
            break;
        }
    }
    return false;
}

bool AttendeeMyWidget::PressRadio(const std::string& userId)
{
    std::vector<AttendeeRow> rows = CurrentRows();
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const AttendeeRow& r) { return r.userId == userId; });
    if (row == rows.end())
        return false;
    // The limit applies only to selecting; deselecting is possible at any time, and a limit of 0
    // or less means none. With a limit of 3 and three rows selected, a fourth press changes
    // nothing, shows the toast and still counts as handled.
    if (!row->annotateSelected && m_source->AnnotatorLimit() > 0) {
        const auto selected = std::count_if(rows.begin(), rows.end(), [](const AttendeeRow& r) { return r.annotateSelected; });
        if (selected >= m_source->AnnotatorLimit()) {
            // The timer is bound to this widget, so the toast is dropped if the widget is
            // destroyed within the 200 ms.
            QTimer::singleShot(200, this, [] {
                Toast::showTipMeetingRoom(tr("超过最大可选择数量"), nullptr, nullptr, QString(), 3000, true);
            });
            return true;
        }
    }
    // The source is changed before the signal goes out. Without a video control the selection
    // still stands, but no signal follows.
    m_source->SetAnnotateSelected(userId, !row->annotateSelected);
    update();
    if (CVideoCtrl* ctrl = QGlobalData::Instance()->GetVideoCtrlByUserID(userId))
        emit QGlobalData::Instance()->sigWBClickAnnotationItemRadioCheck(ctrl);
    return true;
}

bool AttendeeMyWidget::testPressUnJoinButton(const QPoint& pt)
{
    if (!IsManager(m_source->LocalRole()))
        return false;
    QGlobalData* hub = QGlobalData::Instance();
    for (const UnJoinItemRects* item : m_listUnJoinItem) {
        // A press in the remove area is taken even when that button is not shown, so it starts no
        // drag there. The call area counts only while its button is visible.
        if (item->rectRemove.contains(pt)) {
            if (item->bShowRemove) {
                if (ST_KoChatUnJoinPerson* person = hub->FindKoChatUnJoinPerson(QString::fromStdString(item->openId)))
                    emit hub->sigKoChatRemoveUnJoinPerson(person);
            }
            return true;
        }
    }
    for (const UnJoinItemRects* item : m_listUnJoinItem) {
        if (item->bShowCall && item->rectCall.contains(pt)) {
            // The person is looked up again by id at the press; if that gives null, the press is
            // consumed without a signal. The second argument is true for calling again and false
            // for cancelling.
            if (ST_KoChatUnJoinPerson* person = hub->FindKoChatUnJoinPerson(QString::fromStdString(item->openId)))
                emit hub->sigKoChatReCallUnJoinPerson(person, item->bReCall);
            return true;
        }
    }
    return false;
}

void AttendeeMyWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (m_bPressScrollbar) {
        // Centres the bar on the pointer. With a bar of 240, a height of 480 and content of 960, a
        // pointer at 240 gives (240 - 120) / 480 * 960 = 240. SetScrollPos limits values beyond
        // the ends.
        SetScrollPos(static_cast<int>((event->pos().y() - m_iScrollbarH / 2.0) / height() * m_iAllItemHeight));
        return;
    }
    if (m_bPress) {
        ScrollBy(event->pos().y() - m_ptLast.y());
        // Moves the reference point along, so that each event scrolls only by the distance since
        // the last one.
        m_ptLast = event->pos();
        return;
    }
    testHover(event->pos());
}

void AttendeeMyWidget::mouseReleaseEvent(QMouseEvent*)
{
    m_bPress = false;
    m_bPressScrollbar = false;
}

void AttendeeMyWidget::testHover(const QPoint& pt)
{
    if (m_bUnJoinList)
        testHoverUnJoinButton(pt);
    else
        testHoverForbidTip(pt);
}

void AttendeeMyWidget::testHoverForbidTip(const QPoint& pt)
{
    for (const QRect& mark : m_vecForbidRect) {
        if (!mark.contains(pt)) {
            m_pForbidTip->hide();
            continue;
        }
        // Centres the tip over the 16-pixel mark. If that would put it less than 5 pixels from the
        // left edge, it is held at 5 and the arrow moved back by the same amount: a right edge of
        // 40 and a tip width of 100 give x = -18, hence an arrow offset of -23.
        int x = mark.right() - 8 - m_pForbidTip->width() / 2;
        if (x < 5) {
            m_pForbidTip->SetArrowOffset(-(5 - x));
            x = 5;
        }
        m_pForbidTip->move(x, mark.top() - m_pForbidTip->height());
        m_pForbidTip->showNormal();
        m_pForbidTip->raise();
        return;
    }
}

void AttendeeMyWidget::testHoverUnJoinButton(const QPoint& pt)
{
    if (!IsManager(m_source->LocalRole()))
        return;
    std::string remove, call;
    for (const UnJoinItemRects* item : m_listUnJoinItem) {
        if (item->rectRemove.contains(pt)) {
            remove = item->openId;
            break;
        }
    }
    if (remove.empty()) {
        for (const UnJoinItemRects* item : m_listUnJoinItem) {
            if (item->rectCall.contains(pt)) {
                call = item->openId;
                break;
            }
        }
    }
    // Hover is kept by openId, not by item, because a paint deletes the items. Repainting only on
    // a change avoids a repaint for each mouse move.
    if (remove != m_strHoverRemove || call != m_strHoverCall) {
        m_strHoverRemove = remove;
        m_strHoverCall = call;
        update();
    }
}

void AttendeeMyWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    qInfo() << "showEvent";
    update();
    QTimer::singleShot(10, this, [this] { update(); });
    // Recounts the invitees and sizes the bar for the height the widget has when shown.
    if (m_bUnJoinList)
        slotUpdateKoChatUnJoinList();
}
