#pragma once
// The network check: six reachability tests of the media engine, one per
// service, revealed row by row (at most one every 2 s) with a spinner at
// the row under test. Variant 0 is for the login and main windows, 1 for
// the meeting room.

#include <QDialog>
#include <QMap>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QVector>

class MessageTip;
class QLabel;
class QPushButton;

class DlgNetCheck : public QDialog {
    Q_OBJECT
public:
    struct Result {
        bool bDone = false;
        QString qstrAddress;
        bool bReachable = false;
        int iTimeCost = 0;
    };
    static constexpr int kRows = 6;

    DlgNetCheck(bool room, QWidget* parent = nullptr);
    ~DlgNetCheck() override;

    void SetCheckStatus(QLabel* label, int status, QString text);
    // One 100 ms step: the spinner's next frame and, every 20th step of the
    // process, a progress step. The dialog's timer drives it.
    void OnTimerTick();
    // The host a row tests: "NetCheck/<key>" of the meeting settings file
    // (a deployment value; empty when none is set).
    static QString RowHost(int row);
    static const char* RowKey(int row);

    QLabel* ValueLabel(int row) const { return m_valueLabels[row]; }
    QLabel* labelNetInfo = nullptr;
    QLabel* labelNetwork = nullptr;
    QLabel* labelCheckLoading = nullptr;
    QLabel* labelPubMeeting_tip = nullptr;
    QLabel* labelPrivateMeeting_tip = nullptr;
    QPushButton* pushButtonCheck = nullptr;
    QPushButton* pushButtonClose = nullptr;
    QWidget* widgetTop = nullptr;
    QWidget* widgetContent = nullptr;
    MessageTip* Tip() const { return m_pTip; }
    bool IsTimerRunning() const { return m_iTimerId != 0; }

protected:
    void showEvent(QShowEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void StartCheck();
    void RunTests();
    void ProgressStep();
    void OnReachable(uint id, QString address, bool reachable, int timeCost);
    static void Repolish(QWidget* widget);

    bool m_bDragging = false;
    QPoint m_ptDrag;
    int m_iTimerId = 0;
    QVector<QPixmap> m_frames;
    unsigned m_ids[kRows] = {};
    // Rows whose test could not start: they fail at their turn.
    bool m_bFailed[kRows] = {};
    int m_iNextRow = kRows;
    QMap<unsigned, Result> m_results;
    MessageTip* m_pTip = nullptr;
    QLabel* m_valueLabels[kRows] = {};
};
