// The caption strip over the room's video area: a floating caption bar
// embedded in the video layout, kept at its place when the area resizes,
// and given the pointer's moves and presses over the room (the strip
// itself lets the mouse through to the video).
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

class DlgV2SubtitleArea;
class QWidget;

class CaptionStripHost : public QObject {
    Q_OBJECT
public:
    // Makes the strip inside `layout`; `room` is the window whose pointer
    // events reach the strip.
    CaptionStripHost(QWidget* layout, QWidget* room);
    ~CaptionStripHost() override;

    DlgV2SubtitleArea* Strip() const { return m_strip ? m_area : nullptr; }

    // The strip below the area's top 50 px.
    static QRect StripGeometry(const QSize& area) { return QRect(0, 50, area.width(), area.height() - 50); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_layout;
    QPointer<QWidget> m_room;
    // Watched as a plain widget: events still come while the strip's base
    // class ends, when it is no longer a strip; the typed pointer is used
    // only for pointer events to a visible strip.
    QPointer<QWidget> m_strip;
    DlgV2SubtitleArea* m_area = nullptr;
};
