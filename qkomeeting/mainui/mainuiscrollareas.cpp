#include "mainuiscrollareas.h"

#include "common/utility.h"

#include <QScrollBar>
#include <QWheelEvent>

MeetingDetailPersonsScrollArea::MeetingDetailPersonsScrollArea(QWidget* parent) : QScrollArea(parent) {}

void MeetingDetailPersonsScrollArea::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    const QScrollBar* bar = verticalScrollBar();
    const int value = bar->value();
    // At an end the wheel stops here instead of scrolling the page around us.
    if ((value == bar->minimum() && delta > 0) || (value == bar->maximum() && delta < 0)) {
        event->accept();
        return;
    }
    QScrollArea::wheelEvent(event);
}

UScrollArea::UScrollArea(QWidget* parent) : QScrollArea(parent)
{
    const QString p = GetPopDlgBkColor();
    const QString c = GetBtnCancelColor();
    verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar { \tbackground-color: ") + p +
        QStringLiteral(";width: 16px;margin-left: 10px;}QScrollBar::handle {\tbackground-color: ") + c +
        QStringLiteral(";    border-radius: 3px;     width: 6px;\tmin-height: 120px;\tmax-height: 120px;}"
                       "QScrollBar::add-line{   border: none;   background: ") +
        p + QStringLiteral(";}QScrollBar::sub-line{\tborder: none;\tbackground: ") + p +
        QStringLiteral(";}QScrollBar::add-page, QScrollBar::sub-page{\tbackground: ") + p +
        QStringLiteral(";}QScrollBar::up-arrow {\tborder: none;\tbackground: ") + p +
        QStringLiteral(";\tcolor: none;}QScrollBar::down-arrow{\tborder: none;\tbackground: ") + p +
        QStringLiteral(";\tcolor: none;}"));
    setStyleSheet(QStringLiteral("background-color: ") + p + QStringLiteral(";"));
}

void UScrollArea::scrollContentsBy(int dx, int dy)
{
    QScrollArea::scrollContentsBy(dx, dy);
    emit scrollTo(verticalScrollBar()->sliderPosition(), verticalScrollBar()->maximum());
}
