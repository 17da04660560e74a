// The small windows of a discussion in groups: the host's options, the
// question at the end of the time limit, the members' end countdown and the
// overlay shown while moving between rooms.
#pragma once

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QWidget>

#include <type_traits>

class QCheckBox;
class QPushButton;
class QSpinBox;
class QTimer;
class LoadingAnimation;

// What the host chose for a discussion, in the order it is sent.
struct DiscussionSettings {
    int allowChoose = 0;
    int autoJoinDiscuss = 0;
    int freeReturn = 0;
    int timedEndMinutes = 0;
    int timedEndRemind = 0;
    int countdownSeconds = 0;
};
bool operator==(const DiscussionSettings& a, const DiscussionSettings& b);

void InitGroupDiscussionResources();

namespace groupdiscuss {

// A named child at its place in a fixed form, with its text when it has one.
template <typename T>
T* MakeNamed(QWidget* parent, const char* name, const QRect& rect, const QString& text = QString())
{
    auto* w = new T(parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(rect);
    if constexpr (std::is_base_of_v<QLabel, T> || std::is_base_of_v<QAbstractButton, T>)
        w->setText(text);
    return w;
}

// A spin box whose value changes only by stepping: its text cannot be typed.
void StepOnly(QSpinBox* spin);

} // namespace groupdiscuss

class MeetingRoomGroupDiscussionSetting final : public QDialog {
    Q_OBJECT
public:
    explicit MeetingRoomGroupDiscussionSetting(QWidget* parent);

    DiscussionSettings GetSettings() const;
    // Kept so that a cancel returns to the state at opening.
    DiscussionSettings SaveSettings();
    void RestoreSettings();
    void LockAllowChoose(bool checked);
    void UnlockAllowChoose();

    QLabel* lblTitle;
    QPushButton* pbClose;
    QCheckBox* cbxChosen;
    QCheckBox* cbxAutoDistribute;
    QCheckBox* cbxReturn;
    QCheckBox* cbxCloseTime;
    QSpinBox* spinBoxGroupTime;
    QLabel* lblCloseTime;
    QCheckBox* cbxTimeOut;
    QCheckBox* cbxCountdown;
    QSpinBox* spinBoxCountdown;
    QLabel* lblCountdown;
    QPushButton* pbCancel;
    QPushButton* pbOk;

signals:
    void sigHideGrayWidget();

public slots:
    void on_pbCancel_clicked();
    void on_pbClose_clicked();
    void state_cbxTimeOut();
    void onSpinBoxCountdownValueChange(int value);
    void onSpinBoxGroupTimeValueChange(int value);
    void on_cbxCloseTime_stateChanged();
    void on_cbxCountdown_stateChanged();

private:
    DiscussionSettings m_savedSettings;
};

class BreakDiscussion final : public QDialog {
    Q_OBJECT
public:
    explicit BreakDiscussion(QWidget* parent);

    QLabel* labelTORMsgBoxTip;
    QLabel* labelTORMsgBoxInfo;
    QPushButton* pbContinue;
    QPushButton* pbFinish;
    QPushButton* pushButtonClose;

signals:
    void sigHideGrayWidget();

public slots:
    void on_pbContinue_clicked();
    void on_pbFinish_clicked();
};

class ToastDiscussCutDown final : public QWidget {
    Q_OBJECT
public:
    explicit ToastDiscussCutDown(QWidget* parent);

    QLabel* lblTitle;
    QLabel* lblMiddle;
    QPushButton* btnRightReturn;
    QPushButton* pushButtonClose;

public slots:
    void slotTimeout();

private:
    void ReturnNow();
    QTimer* m_timer;
};

class GroupDiscussLoading final : public QWidget {
    Q_OBJECT
public:
    explicit GroupDiscussLoading(QWidget* parent);
    void SetLoadingText(const QString& text);

    QLabel* labelText;
    LoadingAnimation* animation;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};
