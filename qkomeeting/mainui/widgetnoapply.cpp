/*
 * Paints an empty-state panel: a rounded background, a centred picture and one line of text under
 * it. The picture is loaded once into an image the instances share, while the geometry is worked
 * out anew at each paint from the widget's size and the attendee list's current height.
 */
#include "widgetnoapply.h"

#include "attendeewidget.h"
#include "common/utility.h"
#include "meetingcontroller.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"

#include <QImage>
#include <QPainter>

namespace {

// One picture for every placeholder, made by the first one in the skin of
// that moment; it lives until the program ends.
QImage& SharedPicture()
{
    static QImage picture;
    return picture;
}

} // namespace

WidgetNoApply::WidgetNoApply(QWidget* parent) : QWidget(parent)
{
    m_text = tr("没有申请信息");
    if (SharedPicture().isNull()) {
        const QString path = IsNewSkin() ? QStringLiteral(":/Image/noAttendee.svg")
                                         : QStringLiteral(":/Image/noAttendee_kolo.svg");
        QGlobalFunc::GetSvgImage(path, 200, 200, SharedPicture(), false);
    }
}

QRect WidgetNoApply::PictureRect(const QSize& size, int listHeight)
{
    // In a 400 by 600 widget over a list of 200 the picture starts at x = 300 / 2 - 1 = 149 and y
    // = (600 - 100 - 32 - 201) / 2 = 133.
    return QRect((size.width() - 100) / 2 - 1, (size.height() - 100 - 32 - (listHeight + 1)) / 2, 100, 100);
}

QRect WidgetNoApply::TextRect(const QSize& size, int listHeight)
{
    // QRect::bottom() is top + height - 1, so a picture starting at 133 puts the text at 232, on
    // the picture's last pixel row.
    return QRect(0, PictureRect(size, listHeight).bottom(), size.width(), 32);
}

int WidgetNoApply::RoomListHeight()
{
    QWidget* room = MeetingController::GetInstance()->GetMeetingRoomWidget();
    AttendeeWidget* panel = room ? room->findChild<AttendeeWidget*>() : nullptr;
    return panel ? panel->GetListHeight() : 0;
}

void WidgetNoApply::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(IsNewSkin() ? GetDlgBkColor() : GetPopDlgBkColor()));
    painter.setPen(Qt::transparent);
    painter.drawRoundedRect(rect(), 8, 8, Qt::AbsoluteSize);
    const int listHeight = RoomListHeight();
    QFont font = painter.font();
    font.setPixelSize(14);
    SetDefaultFontFamily(font);
    painter.setFont(font);
    painter.drawImage(PictureRect(size(), listHeight), SharedPicture());
    painter.setPen(QColor(QStringLiteral("#AFB1B3")));
    painter.drawText(TextRect(size(), listHeight), Qt::AlignCenter, m_text);
}
