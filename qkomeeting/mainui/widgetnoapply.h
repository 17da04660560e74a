#pragma once
// The meeting room's placeholder for an empty list of requests: a rounded
// panel in the skin's colour with a picture and "没有申请信息", placed above
// the attendee panel's list area.

#include <QRect>
#include <QSize>
#include <QWidget>

class WidgetNoApply : public QWidget {
    Q_OBJECT
public:
    explicit WidgetNoApply(QWidget* parent = nullptr);

    // The picture's rectangle for a widget of `size` over a list area of
    // `listHeight` (divisions truncate toward zero, so a short widget puts
    // the picture partly above its top), and the text's rectangle below it.
    static QRect PictureRect(const QSize& size, int listHeight);
    static QRect TextRect(const QSize& size, int listHeight);
    // The height of the room's attendee list area; 0 without a room or panel.
    static int RoomListHeight();
    QString Text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};
