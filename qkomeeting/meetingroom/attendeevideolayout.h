#pragma once
// The room's video area: it creates the video screen module inside itself,
// keeps the module's handle in CGlobal for the rest of the client, keeps the
// module's window over its own area and relays the module's tile signals.

#include <QRect>
#include <QWidget>

class CVideoCtrl;
class QGridLayout;

class AttendeeVideoLayout final : public QWidget {
    Q_OBJECT
public:
    explicit AttendeeVideoLayout(QWidget* parent = nullptr);
    // Rendering into the module stops before the module is released.
    ~AttendeeVideoLayout() override;

    // Creates the module (once).
    void InitGL();
    // The caption strip is not built yet: nothing to hover or press.
    void HoverSubtitleArea() {}
    bool PressSubtitleArea() { return false; }
    // Where the module's window was last placed.
    QRect ModuleRect() const { return m_rcModule; }

signals:
    void layoutMicClick(CVideoCtrl* vcp);
    void layoutMoreClick(CVideoCtrl* vcp, int ixPos);
    void sigVideoLayoutResize();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QGridLayout* m_pGrid = nullptr;
    QRect m_rcModule;
};
