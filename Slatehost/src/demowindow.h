#pragma once

// The hand-driven test window: the host widget with its form, and a menu
// to start, stop and update the board from it.

#include <QMainWindow>

namespace slatehost {

class DemoWidget;

class DemoWindow : public QMainWindow {
    Q_OBJECT
public:
    DemoWindow();
    ~DemoWindow() override;
    DemoWidget* demoWidget() const { return m_widget; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    DemoWidget* m_widget = nullptr;
};

} // namespace slatehost
