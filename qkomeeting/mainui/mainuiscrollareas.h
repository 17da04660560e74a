#pragma once
// Two scroll areas of the lists: one that keeps a wheel at its ends from
// scrolling its parent, and one that reports every scroll of its contents.

#include <QScrollArea>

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
