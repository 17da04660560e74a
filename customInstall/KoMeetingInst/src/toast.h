#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

class QFrame;
class QLabel;

// A dark tip that fades out; hidden afterwards and reused.
class Toast : public QWidget {
    Q_OBJECT
public:
    explicit Toast(QWidget* parent = nullptr);
    ~Toast() override;

    void setRefWidget(QWidget* widget);
    void showToast(const QString& text, int msec);
    QString text() const;

    // Milliseconds since the tip was shown (default: a real clock).
    using Clock = std::function<qint64()>;
    void setClock(Clock clock);

public slots:
    void slTimeout();

private:
    struct Form {
        QFrame* frame = nullptr;
        QLabel* label = nullptr;
    };
    Form* ui;
    QTimer m_timer;
    QElapsedTimer m_elapsed;
    int m_duration = 0;
    QPointer<QWidget> m_refWidget;
    Clock m_clock;
    qint64 m_startMs = 0;

    qint64 now() const;
};
