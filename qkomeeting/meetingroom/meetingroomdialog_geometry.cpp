// The room's size rules: the minimum size by screen width and the tool bar
// floating over a share.
#include "meetingroomdialog.h"
#include "meetingroomdialog_form.h"

#include <komeetingdll/cglobal.h>

#include <QApplication>
#include <QDesktopWidget>
#include <QScreen>
#include <QDebug>

RoomMinSize MinRoomSizeForScreenWidth(int w)
{
    if (w <= 914)
        return {860, 526};
    if (w <= 1201)
        return {914, 560};
    if (w <= 1282)
        return {1024, 618};
    if (w <= 1500)
        return {1100, 654};
    return {1204, 718};
}

int FloatToolBarWidth(int areaWidth)
{
    int w = static_cast<int>(areaWidth * 0.64);
    if (w < 914)
        w = 914;
    if (w > areaWidth)
        w = areaWidth;
    return w;
}

QRect MeetingRoomDialog::RoomScreenGeometry() const
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return QRect();
    int n = QApplication::desktop()->screenNumber(this);
    if (n < 0 || n >= screens.size())
        n = 0;
    return screens.at(n)->geometry();
}

void MeetingRoomDialog::SetNormalMargins()
{
    const int m = CGlobal::Instance().IsWin7() ? 0 : 8;
    ui->verticalLayout_7->setContentsMargins(m, m, m, m);
}

void MeetingRoomDialog::TestResizeMeetingRoom()
{
    const QRect screen = RoomScreenGeometry();
    const RoomMinSize min = MinRoomSizeForScreenWidth(screen.width());
    m_iMinRoomWidth = min.width;
    m_iMinRoomHeight = min.height;
    const int side = ui->frameAttendeeAndChat->isVisible() ? 319 : 0;
    setMinimumWidth(side + m_iMinRoomWidth);
    setMinimumHeight(m_iMinRoomHeight);
    qInfo() << "[APP]TestResizeMeetingRoom rcInDesk:" << screen << ",meetingRect:" << rect();
    if (!m_bFullScreen)
        resize(side + m_iMinRoomWidth, m_iMinRoomHeight);
}
