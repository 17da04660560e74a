/*
 * Holds two scroll areas that change Qt's default scrolling and a function that fills any scroll
 * area with a grid of contact tiles. One area keeps the wheel from leaking to its surroundings,
 * the other reports its position after each scroll. The grid function rebuilds its content from
 * scratch on each call.
 */
#include "mainuiscrollareas.h"

#include "common/utility.h"
#include "contactwgt.h"

#include <QGridLayout>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

MeetingDetailPersonsScrollArea::MeetingDetailPersonsScrollArea(QWidget* parent) : QScrollArea(parent) {}

// A positive delta scrolls up. With a range of 0 to 300, a delta of -120 at 300 is swallowed while
// at 200 it scrolls. When everything fits, minimum equals maximum and both directions stop here.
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

// The colours are read once, so a later theme change does not reach an existing area. The bar's
// own sheet takes precedence over the area's plain background rule, which also spreads to the
// content.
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

// The base call moves the content before listeners are told. Horizontal scrolling also lands here
// and emits the vertical position again.
void UScrollArea::scrollContentsBy(int dx, int dy)
{
    QScrollArea::scrollContentsBy(dx, dy);
    emit scrollTo(verticalScrollBar()->sliderPosition(), verticalScrollBar()->maximum());
}

void FillContactGrid(QScrollArea* area, const QList<QString>& names, const QList<int>& colours, int manyBottom,
                     int spacerHeight)
{
    // takeWidget hands ownership back, so the old content must be deleted here. With no names the
    // area is then left empty.
    if (QWidget* old = area->takeWidget())
        old->deleteLater();
    if (names.isEmpty())
        return;
    auto* outer = new QWidget();
    outer->setObjectName(QStringLiteral("outerContactContainer"));
    auto* column = new QVBoxLayout(outer);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* container = new QWidget(outer);
    container->setObjectName(QStringLiteral("contactContainer"));
    auto* grid = new QGridLayout(container);
    // Up to ten names fit in one row; from the eleventh on, the wider right margin and the
    // caller's bottom margin apply.
    if (names.size() <= 10)
        grid->setContentsMargins(6, 6, 0, 5);
    else
        grid->setContentsMargins(6, 6, 16, manyBottom);
    grid->setSpacing(12);
    for (int i = 0; i < names.size(); ++i) {
        // value(i) yields 0 when the colour list is shorter than the names, where at(i) would be
        // out of range.
        auto* contact = new ContactWgt(i, names.at(i), container, colours.value(i));
        contact->setFixedSize(36, 36);
        contact->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // Ten tiles per row: index 23 goes to row 2, column 3.
        grid->addWidget(contact, i / 10, i % 10, Qt::AlignLeft);
    }
    // Fills a short first row up to ten cells so that the columns keep their places: three names
    // get seven fillers in columns 3 to 9.
    for (int i = names.size(); i < 10; ++i) {
        auto* filler = new QWidget(container);
        filler->setObjectName(QStringLiteral("contactFiller"));
        filler->setFixedSize(36, 36);
        filler->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        grid->addWidget(filler, 0, i, Qt::AlignLeft);
    }
    column->addWidget(container);
    // Takes up spare height below the grid, so the tiles stay at the top.
    column->addItem(new QSpacerItem(12, spacerHeight, QSizePolicy::Minimum, QSizePolicy::Expanding));
    outer->setStyleSheet(QStringLiteral("background-color: transparent;"));
    container->setStyleSheet(QStringLiteral("background-color: transparent;"));
    // Set last, since QScrollArea expects the widget's layout to exist by then; the area now owns
    // the whole tree.
    area->setWidget(outer);
}
