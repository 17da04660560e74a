#pragma once
// Least form of the transient tip window; the tip issue gives it its looks
// and its own timing.

#include <QWidget>

class Toast : public QWidget {
    Q_OBJECT
public:
    explicit Toast(QWidget* parent = nullptr)
        : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
    {
    }

signals:
    void on_close_event();
};
