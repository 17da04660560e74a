#pragma once
// The planned list's empty view: no meetings to attend, or the list failed
// to load.

#include <QWidget>

class QFrame;
class QLabel;

class MainUIMeetingToAttendBlankWgt : public QWidget {
    Q_OBJECT
public:
    explicit MainUIMeetingToAttendBlankWgt(QWidget* parent = nullptr);
    // true: nothing to attend; false: the load failed.
    void SetBlankState(bool empty);
    QString Text() const;

private:
    QFrame* frmFrame;
    QLabel* lblImage;
    QLabel* lblNoAttendMetting;
};
