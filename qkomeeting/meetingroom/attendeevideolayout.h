#pragma once
// The room's video area: it creates the video screen module inside itself,
// keeps the module's handle in CGlobal for the rest of the client, keeps the
// module's window over its own area and relays the module's tile signals.

#include <QRect>
#include <QVector>
#include <QWidget>

class CVideoCtrl;
class DlgV2SubtitleArea;
class QGridLayout;

class AttendeeVideoLayout final : public QWidget {
    Q_OBJECT
public:
    explicit AttendeeVideoLayout(QWidget* parent = nullptr);
    // Rendering into the module stops before the module is released.
    ~AttendeeVideoLayout() override;

    // Creates the module (once), and the caption strip when the meeting
    // grants translation rights.
    void InitGL();
    // The caption strip over the video, below its top 50 px; made once (the
    // room makes it late when the right comes with the join).
    void CreateSubtitleArea();
    DlgV2SubtitleArea* SubtitleArea() const { return m_pSubtitleArea; }
    static QRect SubtitleAreaRect(const QSize& area) { return QRect(0, 50, area.width(), area.height() - 50); }
    // The room's pointer, at a global position: the strip lets the mouse
    // through to the video, so it learns of moves and presses from here.
    void HoverSubtitleArea(const QPoint& ptGlobal);
    // True when a visible strip's button took the press.
    bool PressSubtitleArea(const QPoint& ptGlobal);
    // Where the module's window was last placed.
    QRect ModuleRect() const { return m_rcModule; }
    // The module's shown tiles, in screen coordinates.
    QVector<QRect> TileRects() const;

signals:
    void layoutMicClick(CVideoCtrl* vcp);
    void layoutMoreClick(CVideoCtrl* vcp, int ixPos);
    void sigVideoLayoutResize();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QGridLayout* m_pGrid = nullptr;
    QRect m_rcModule;
    DlgV2SubtitleArea* m_pSubtitleArea = nullptr;
};
