#pragma once
// Turns Enter and Return into one signal, so that a page confirms on Enter.

#include <QObject>

class KeyReceiver : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void enterKey();
};
