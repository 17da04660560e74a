// Annotation over a share joined to the room (roomannotation.cpp).
#include "meetingroomdialog.h"
#include "meetingroomdialog_links.h"

#include "toolbarwidget.h"

const QWidget* MeetingRoomDialog::AnnotationLink::ToolBar() const
{
    return m_room.GetToolBar();
}
