#pragma once
// The start page's advanced settings: who may join, and the cameras-off,
// watermark and no-screenshot policies of the meeting about to start. The
// policies are stored per customer at each change; the join range is
// stored by the start page.

#include <QWidget>

class ComboBoxListForMainUi;
class MessageTip;
class QCheckBox;
class QLabel;
class QPushButton;

class DlgMeetingRange : public QWidget {
    Q_OBJECT
public:
    explicit DlgMeetingRange(QWidget* parent = nullptr);

    // Non-zero shows the join-range row at the next showing.
    void SetShowMeetingRange(int show) { m_iShowMeetingRange = show; }
    void SetRangeIndex(int index);
    int GetRangeIndex() const;
    MessageTip* TipBubble() const { return m_pTip; }

signals:
    void sigSaveMeetingRange();

public slots:
    void on_pushButtonHide_clicked();
    void on_cbJoinMeetingRange_currentIndexChanged(int index);
    void on_checkBoxJoinCloseCamera_stateChanged(int state);
    void on_checkBoxStartMeetingShareWatermark_stateChanged(int state);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnForbidScreenShotChanged(int state);

    QLabel* labelJoinMeetingRange;
    ComboBoxListForMainUi* cbJoinMeetingRange;
    QCheckBox* checkBoxJoinCloseCamera;
    QCheckBox* checkBoxStartMeetingShareWatermark;
    QCheckBox* checkBoxForbidScreenShot;
    QLabel* labelForbidScreenShotTip;
    QPushButton* pushButtonHide;
    int m_iShowMeetingRange = 0;
    int m_iFirstRowY = 0;
    MessageTip* m_pTip = nullptr;
};
