/*
 * Turns the configured issue text into a list of items and paints them as a grid that scrolls and
 * selects by itself. Each show parses the text again, rebuilds the items and works out the content
 * height and handle length. Painting then stores the rectangle of each item and of the handle, and
 * the mouse methods test against those, so hits follow what was last painted. Wheel and drag both
 * move the view through ScrollTo, which keeps the offset in range and asks for a repaint.
 */
#include "mainuisettingfeedbacklist.h"

#include <komeetingdll/kosignalhelper.h>

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cstring>
#include <komeetingdll/outsidejson.h>

namespace {

constexpr int kItemW = 148;
constexpr int kItemH = 34;
constexpr int kGapX = 24;
// From one row's top to the next: 34 for the item and 12 for the gap. UpdateMetrics takes that 12
// off again after the last row, so the two have to change together.
constexpr int kPitch = 46;
constexpr int kHandleW = 8;

// ok separates "no usable text" from a valid but empty array. The caller keeps its old items in
// the first case and clears them in the second.
QJsonArray IssueGroups(bool* ok)
{
    const QByteArray text = MainUiSettingFeedbackList::IssueText();
    *ok = false;
    if (text.isEmpty())
        return {};
    QJsonDocument doc;
    const bool parsed = OutsideJson::Parse(text, doc);
    if (!parsed) {
        qDebug() << "[APP]refreshFeedbackText jsonErr.error != QJsonParseError::NoError";
        return {};
    }
    if (doc.isNull()) {
        qDebug() << "[APP]refreshFeedbackText jsonDoc.isNull()";
        return {};
    }
    if (!doc.isArray())
        return {};
    *ok = true;
    return doc.array();
}

} // namespace

MainUiSettingFeedbackList::MainUiSettingFeedbackList(QWidget* parent) : QWidget(parent) {}

MainUiSettingFeedbackList::~MainUiSettingFeedbackList() = default;

QByteArray MainUiSettingFeedbackList::IssueText()
{
    const auto& cfg = CKoSignalHelper::GetInstance().m_sysConfig;
    // strnlen stops at the size of the field, so text that fills it without a closing zero is not
    // read past its end. The bytes are copied, so the result does not depend on the configuration
    // staying unchanged.
    return QByteArray(cfg.feedback_issues, int(strnlen(cfg.feedback_issues, sizeof cfg.feedback_issues)));
}

// Chooses the group for the next refreshFeedbackList but does not reload, so a list already on
// screen needs a refresh afterwards. Type 0 leaves the layout fields alone, which on a new list
// means three columns.
void MainUiSettingFeedbackList::setType(int type)
{
    m_type = type;
    if (type != 0) {
        m_columns = 2;
        m_left = 20;
        m_top = 20;
        m_background = QStringLiteral("#F2F4F6");
    }
}

void MainUiSettingFeedbackList::refreshFeedbackList()
{
    bool ok = false;
    const QJsonArray groups = IssueGroups(&ok);
    if (!ok)
        return;
    // The new items start unselected, so a successful refresh, and with it each show, drops the
    // user's selection.
    m_items.clear();
    for (const QJsonValue& v : groups) {
        if (!v.isObject())
            continue;
        const QJsonObject group = v.toObject();
        // A group whose type is missing or not a number counts as type 0. Several groups of the
        // same type are joined in their order.
        if (group.value(QLatin1String("type")).toInt(0) != m_type)
            continue;
        for (const QJsonValue& entry : group.value(QLatin1String("list")).toArray()) {
            if (!entry.isString())
                continue;
            Item item;
            item.name = entry.toString();
            // A name of 9 characters is shown whole; one of 10 becomes its first 9 and "..".
            item.shown = item.name.size() > 9 ? item.name.left(9) + QStringLiteral("..") : item.name;
            m_items.append(item);
        }
    }
    UpdateMetrics();
    update();
}

// Example with three columns and a height of 181: 15 items make 5 rows and a content height of 5 *
// 46 - 12 + 1 = 219, so the handle is 181 / 219 * 181 = 149 long. An empty list gets a length
// above the height, which paintEvent takes as "no handle".
void MainUiSettingFeedbackList::UpdateMetrics()
{
    const int count = m_items.size();
    const int rows = count / m_columns + (count % m_columns ? 1 : 0);
    m_contentHeight = rows * kPitch - 12 + 1 + (m_columns == 2 ? m_top : 0);
    if (count > 0)
        m_handleLength = int(double(height()) / m_contentHeight * height());
    else
        m_handleLength = height() + 10;
}

QString MainUiSettingFeedbackList::getSelectedText() const
{
    QStringList names;
    for (const Item& item : m_items) {
        if (item.selected)
            names << item.name;
    }
    return names.join(QLatin1Char(';'));
}

void MainUiSettingFeedbackList::clearSelection()
{
    for (Item& item : m_items)
        item.selected = false;
    update();
}

// The order of the checks matters: content shorter than the view makes the first one give a
// negative offset, which the second then catches. Content of 219 in a view of 181 scrolls by at
// most 38.
void MainUiSettingFeedbackList::ScrollTo(int offset)
{
    m_scroll = offset;
    if (m_scroll > m_contentHeight - height())
        m_scroll = m_contentHeight - height();
    if (m_scroll < 0)
        m_scroll = -1;
    update();
}

void MainUiSettingFeedbackList::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refreshFeedbackList();
}

void MainUiSettingFeedbackList::wheelEvent(QWheelEvent* event)
{
    const QPoint pixels = event->pixelDelta();
    // angleDelta counts eighths of a degree, so a usual wheel step of 120 scrolls 15 pixels.
    // Devices that report exact pixels are followed directly.
    const QPoint degrees = event->angleDelta() / 8;
    if (!pixels.isNull())
        ScrollTo(m_scroll - pixels.y());
    else if (!degrees.isNull())
        ScrollTo(m_scroll - degrees.y());
    event->accept();
}

void MainUiSettingFeedbackList::mousePressEvent(QMouseEvent* event)
{
    qDebug() << "[APP]AttendeeMyWidget::mousePressEvent pos:" << event->pos();
    // The handle is tested first, so a press on it never toggles an item.
    if (m_handleRect.contains(event->pos())) {
        m_bDragging = true;
    } else {
        for (Item& item : m_items) {
            if (item.rect.contains(event->pos())) {
                item.selected = !item.selected;
                update();
                break;
            }
        }
    }
    m_lastPos = event->pos();
}

void MainUiSettingFeedbackList::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_bDragging || height() <= 0)
        return;
    const int y = event->pos().y();
    // Puts the middle of the handle under the pointer. With the sizes 181, 219 and 149, a pointer
    // at y = 90 gives (90 - 74) / 181 * 219, an offset of 19.
    ScrollTo(int(double(y - m_handleRect.height() / 2) / height() * m_contentHeight));
    m_lastPos = event->pos();
}

void MainUiSettingFeedbackList::mouseReleaseEvent(QMouseEvent* event)
{
    Q_UNUSED(event);
    m_bDragging = false;
}

void MainUiSettingFeedbackList::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(14);
    painter.setFont(font);
    painter.fillRect(rect(), QColor(m_background));
    painter.setRenderHint(QPainter::Antialiasing);
    // Rows stand at their content positions less the scroll offset, so the
    // drawn items and their hit rectangles always agree with the content.
    for (int i = 0; i < m_items.size(); ++i) {
        const int row = i / m_columns;
        const int column = i % m_columns;
        const int y = m_top + row * kPitch - m_scroll;
        Item& item = m_items[i];
        // Stored before the visibility test, so rows scrolled out of view get their new place too.
        // A stale rectangle would still answer clicks where the item used to be.
        item.rect = QRect(m_left + column * (kItemW + kGapX), y, kItemW, kItemH);
        if (y + kItemH < 0 || y > height())
            continue;
        const QColor line(item.selected ? QStringLiteral("#5998FF") : QStringLiteral("#E0E0E0"));
        painter.setPen(QPen(line, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.setBrush(QColor(QStringLiteral("#FFFFFF")));
        painter.drawRoundedRect(item.rect, 4, 4);
        painter.setPen(item.selected ? QColor(QStringLiteral("#5998FF")) : QColor(QStringLiteral("#2B2F37")));
        painter.drawText(item.rect, Qt::AlignCenter, item.shown);
    }
    // No handle before the first rows exist (nothing to scroll).
    if (!m_items.isEmpty() && m_contentHeight > 0 && height() >= m_handleLength) {
        m_handleRect = QRect(width() - kHandleW - 1, int(double(m_scroll) / m_contentHeight * height()), kHandleW,
                             m_handleLength);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(QStringLiteral("#BCBDBF")));
        painter.drawRoundedRect(m_handleRect, 4, 4);
    } else {
        // An empty rectangle contains no point, so no drag can begin while the handle is not
        // drawn.
        m_handleRect = QRect();
    }
}
