#pragma once
// Carries an argument-less signal, connected by its meta-method, to an
// action: for menus whose class is known only by its signal names.

#include <QObject>

#include <functional>
#include <utility>

class ShareMenuRelay : public QObject {
    Q_OBJECT
public:
    ShareMenuRelay(std::function<void()> action, QObject* parent) : QObject(parent), m_action(std::move(action)) {}

public slots:
    void fire()
    {
        if (m_action)
            m_action();
    }

private:
    std::function<void()> m_action;
};
