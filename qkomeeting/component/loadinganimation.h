#pragma once
// A 40 x 40 turning picture, one degree per repaint, for loading overlays.

#include <QPixmap>
#include <QWidget>

class QTimer;

namespace Ui {
class LoadingAnimationClass;
}

class LoadingAnimation : public QWidget {
    Q_OBJECT
public:
    explicit LoadingAnimation(QWidget* parent = nullptr);
    ~LoadingAnimation() override;

    // Starts the repaint clock with the interval, or stops it.
    void SetRunning(bool run, int intervalMs);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Ui::LoadingAnimationClass* ui;
    int m_angle = 0;
    QTimer* m_timer;
    QPixmap m_picture;
};
