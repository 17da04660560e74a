// The host's first step towards discussion groups: how many groups and how
// the participants are allocated to them.
#pragma once

#include <QDialog>
#include <QPoint>

class QButtonGroup;
class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

class MeetingRoomGroupDiscussion final : public QDialog {
    Q_OBJECT
public:
    explicit MeetingRoomGroupDiscussion(QWidget* parent);

    void SetMaxGroups(int maximum);
    // 0 automatic, 1 manual, 2 free choice.
    int AllocationType() const;

    QFrame* frmFrame;
    QLabel* lblTitle;
    QPushButton* pbClose;
    QLabel* lblGroups;
    QSpinBox* spinBoxGroups;
    QLabel* lblGroupsToast;
    QLabel* lblMemberGroup;
    QRadioButton* radioAuto;
    QRadioButton* radioHandle;
    QRadioButton* radioFree;
    QPushButton* pbCancel;
    QPushButton* pbSetUp;

public slots:
    void on_pbClose_clicked();
    void on_pbCancel_clicked();
    void on_pbSetUp_clicked();
    void onSpinBoxGroupsValueChange(int value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QButtonGroup* m_radios;
    bool m_dragging = false;
    QPoint m_lastPos;
};
