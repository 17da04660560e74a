/*
 * Draws one selectable entry and keeps a group of them exclusive through signals. A mouse press
 * runs selectAndNotify, which changes the look and emits the button's index; a button whose
 * mySlotSelected receives another's index drops its own selection. The buttons do not know each
 * other, so the exclusive choice depends on these connections being made by the owner. The
 * rendered icons are shared by all buttons.
 */
#include "selectbutton.h"

#include "commonresources.h"
#include "labelforimage.h"
#include "qglobalfunc.h"

#include <QFrame>
#include <QLabel>
#include <QMouseEvent>

namespace {

constexpr int kIconCount = 6;

struct IconCache {
    QImage images[kIconCount];
    int renders = 0;
};

// Built on the first call and kept until the process ends.
IconCache& Icons()
{
    static IconCache cache;
    return cache;
}

const char* const kBackSelected = "background: rgba(237,237,242,1);";
const char* const kBackNormal = "background: #F7F7FA;";

} // namespace

// An index outside 1 to 5 gets the icon of entry 0, whereas Caption returns an empty text for an
// unknown index.
QString SelectButton::IconPath(int index)
{
    switch (index) {
    case 1:
        return QStringLiteral(":/Image/MainSettings/MainSetJoinMeeting.svg");
    case 2:
        return QStringLiteral(":/Image/MainSettings/MainSetStartMeeting.svg");
    case 3:
        return QStringLiteral(":/Image/MainSettings/MainSetHistoryMeeting.svg");
    case 4:
        return QStringLiteral(":/Image/MainSettings/MainSetShareScreen.svg");
    case 5:
        return QStringLiteral(":/Image/MainSettings/MainSetMeetingAssistant.svg");
    default:
        return QStringLiteral(":/Image/MainSettings/MainSetMyMeeting.svg");
    }
}

QString SelectButton::Caption(int index)
{
    switch (index) {
    case 0:
        return QStringLiteral("我的会议");
    case 1:
        return QStringLiteral("加入会议");
    case 2:
        return QStringLiteral("发起会议");
    case 3:
        return QStringLiteral("预约会议");
    case 4:
        return QStringLiteral("屏幕共享");
    case 5:
        return QStringLiteral("会控助手");
    default:
        return QString();
    }
}

int SelectButton::IconRenderCount()
{
    return Icons().renders;
}

SelectButton::SelectButton(QWidget* parent, int index) : QWidget(parent), m_iIndex(index)
{
    InitCommonResources();
    setObjectName(QStringLiteral("SelectButton"));
    setFixedSize(184, 42);

    backFrame = new QFrame(this);
    backFrame->setObjectName(QStringLiteral("backFrame"));
    backFrame->setGeometry(0, 0, 185, 42);
    backFrame->setFrameShape(QFrame::NoFrame);
    backFrame->setLineWidth(0);

    icon = new LabelForImage(backFrame);
    icon->setObjectName(QStringLiteral("icon"));
    icon->setGeometry(21, 10, 22, 22);
    icon->setFixedSize(22, 22);
    icon->setLineWidth(0);

    line = new QFrame(backFrame);
    line->setObjectName(QStringLiteral("line"));
    line->setGeometry(180, 0, 4, 42);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setStyleSheet(QStringLiteral("background: #5998FF;border: none;"));

    text = new QLabel(backFrame);
    text->setObjectName(QStringLiteral("text"));
    text->setGeometry(55, 11, 121, 20);
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    text->setMinimumSize(64, 20);
    text->setFixedHeight(20);
    text->setStyleSheet(QStringLiteral("font-family:Microsoft YaHei; font-size:14px; color:#2B2F37; "));
    text->setTextFormat(Qt::PlainText);

    // One rendering for the whole class; filled once the schedule icon exists.
    IconCache& cache = Icons();
    // Image 3 stands for the whole set: while it is null, a new button renders all six icons.
    if (cache.images[3].isNull()) {
        for (int i = 0; i < kIconCount; ++i) {
            QGlobalFunc::GetSvgImage(IconPath(i), 48, 48, cache.images[i], false);
            cache.images[i].setDevicePixelRatio(1.0);
        }
        ++cache.renders;
    }
    // Only the icon falls back to entry 0. An index of 9 shows that icon with an empty caption,
    // and m_iIndex stays 9.
    const int iconIndex = (index >= 0 && index < kIconCount) ? index : 0;
    icon->SetImage(cache.images[iconIndex]);
    text->setText(Caption(index));
    line->hide();
}

// The one place that changes m_bSelected, so the flag, the background and the blue bar stay in
// step.
void SelectButton::SetSelectedLook(bool selected)
{
    m_bSelected = selected;
    backFrame->setStyleSheet(QString::fromLatin1(selected ? kBackSelected : kBackNormal));
    line->setVisible(selected);
}

void SelectButton::selectAndNotify()
{
    if (m_bSelected)
        return;
    // Selected before the signal goes out, so a slot that calls back into this button finds it
    // selected and no second signal follows.
    SetSelectedLook(true);
    emit mySigSelected(static_cast<uint>(m_iIndex));
}

void SelectButton::markSelected()
{
    if (m_bSelected)
        return;
    SetSelectedLook(true);
}

// Ignores its own index, so a button may be connected to its own signal without losing the
// selection it has just gained.
void SelectButton::mySlotSelected(uint index)
{
    if (static_cast<int>(index) == m_iIndex || !m_bSelected)
        return;
    SetSelectedLook(false);
}

// Clears the selection whatever the index, and without a signal.
void SelectButton::selectOther()
{
    SetSelectedLook(false);
}

// Any mouse button selects. The base class then ignores the event, so it travels on to the parent
// widget.
void SelectButton::mousePressEvent(QMouseEvent* event)
{
    selectAndNotify();
    QWidget::mousePressEvent(event);
}
