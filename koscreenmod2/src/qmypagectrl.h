#pragma once

#include <QImage>
#include <QWidget>

// A plain widget that paints its style sheet background.
class QMyWidget : public QWidget {
    Q_OBJECT
public:
    explicit QMyWidget(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// An image button for the page and side controls. A PNG is painted as it is;
// an SVG is rendered at twice its size and drawn scaled into its natural size.
class QMyPageCtrl final : public QMyWidget {
    Q_OBJECT
public:
    QMyPageCtrl(const QString& qstrImg, QWidget* parent);
    void showAndRaise();
    const QImage& faceImage() const { return m_imgFace; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_imgSize;
    QImage m_imgFace;
};

// The weak-network spinner: turns 15 degrees every 60 ms and gives up after
// 15 s of running without a hide.
class NetWeakLoading final : public QWidget {
    Q_OBJECT
public:
    explicit NetWeakLoading(QWidget* parent);
    void start();
    void stop();
    int angle() const { return m_iAngle; }
    int elapsed() const { return m_iElapsed; }
    // One 60 ms step of the spinner.
    void tick();

signals:
    void sigTimerOutLoading();

protected:
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_pixmap;
    class QTimer* m_pTimer;
    int m_iElapsed = 0;
    int m_iAngle = 0;
};
