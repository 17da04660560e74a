// The tool bar's two places: the bottom row of a room without a share and
// the bar floating over a share or a full-screen room.
#include "meetingroomdialog.h"
#include "meetingroomdialog_form.h"

#include "captionrightwgt.h"
#include "contactwgt.h"
#include "dualscreensource.h"
#include "extendscreenmanager.h"
#include "meetingroommindialog.h"
#include "qglobaldata.h"
#include "toolbarwidget.h"
#include "windowtitlewidget.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/sharemanager.h>

#include <QDebug>
#include <QVBoxLayout>

QRect FloatToolBarGeometry(const QRect& area)
{
    const int w = FloatToolBarWidth(area.width());
    return QRect((area.width() - w) / 2, area.bottom() - kToolBarHeight, w, kToolBarHeight);
}

QRect BottomToolBarGeometry(const QRect& content, int frameWidth)
{
    return QRect(content.left(), content.bottom() + 2 - kToolBarHeight, frameWidth, kToolBarHeight);
}

// The bar floats over the room's display area or goes back along the
// bottom (roomgeometry.cpp).
void MeetingRoomDialog::LayoutForShareState(bool bShare) { m_frame->Geometry().PlaceToolBarForShare(bShare); }

void MeetingRoomDialog::PlaceToolBar() { m_frame->Geometry().PlaceToolBar(); }

void MeetingRoomDialog::reLayout(QSize newSz) { m_frame->Geometry().LayOut(newSz); }
