#pragma once
// The pointer over the screen module's widgets inside the room's video area
// goes to the caption strip too. An application-wide filter: moves over a
// widget without mouse tracking reach no widget's own filter at all. The
// application forgets the filter when the watch goes.
#include <QObject>
#include <QPoint>

#include <functional>

class QWidget;

class RoomVideoAreaWatch final : public QObject {
    Q_OBJECT
public:
    struct Strip {
        std::function<void(const QPoint& global)> hover;
        // True: a strip button took the press.
        std::function<bool(const QPoint& global)> press;
    };
    // Watches the widgets of `room`'s own window that lie inside `area`
    // (not the area itself: the room filters that one).
    RoomVideoAreaWatch(QWidget* room, QWidget* area, Strip strip);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_room;
    QWidget* m_area;
    Strip m_strip;
};
