#pragma once
// Two scroll areas of the lists: one that keeps a wheel at its ends from
// scrolling its parent, and one that reports every scroll of its contents.

#include <QList>
#include <QScrollArea>
#include <QString>

class MeetingDetailPersonsScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit MeetingDetailPersonsScrollArea(QWidget* parent = nullptr);

protected:
    void wheelEvent(QWheelEvent* event) override;
};

class UScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit UScrollArea(QWidget* parent = nullptr);

signals:
    void scrollTo(int pos, int max);

protected:
    void scrollContentsBy(int dx, int dy) override;
};

// The attendee grid of the detail pages: name circles in rows of ten inside
// the area (the old content is deleted later); fewer than ten keep their
// places at the left with empty cells. Margins 6, 6, 0, 5 for one row, else
// 6, 6, 16, manyBottom. An empty list leaves the area empty.
void FillContactGrid(QScrollArea* area, const QList<QString>& names, const QList<int>& colours, int manyBottom,
                     int spacerHeight);
