#pragma once
// The bar that floats over the room while the screen is recorded locally:
// it chooses the file, starts, pauses, resumes and ends the engine's
// recording and shows the elapsed time.

#include <QPoint>
#include <QString>
#include <QWidget>

#include <cstdint>

class QFrame;
class QLabel;
class QPushButton;
class QTimer;

// The folder of the last local recording, opened when the meeting ends.
extern QString g_strLocalRecordDir;

class RecordFloatBar : public QWidget {
    Q_OBJECT
public:
    explicit RecordFloatBar(QWidget* parent = nullptr);

    void Play();
    // true: the engine already stopped, only the bar closes. false: the
    // room ends the recording (leaving, or the user's second request).
    void StopRecord(bool bEngineStopped);
    void FinishRecord();
    bool IsMovedByUser() const { return m_bMovedByUser; }

    // "/yyyyMMddhhmmss.mp4" of a local date and time.
    static QString RecordFileName(int year, int month, int day, int hour, int minute, int second);
    // A recording needs at least the minimum free MiB.
    static bool HasRoomForRecording(int freeMiB, int minFreeMiB) { return freeMiB >= minFreeMiB; }
    // A recording ends only after 5 s (a pause in progress counts).
    static bool LongEnough(int64_t elapsedMs) { return elapsedMs > 4999 || elapsedMs < -4999; }

    bool IsRunning() const { return m_bRunning; }
    QString RecordFolder() const { return m_qstrRecordDir; }
    QString RecordPath() const { return m_qstrRecordPath; }

    QFrame* recordframe = nullptr;
    QLabel* recordImage = nullptr;
    QLabel* timelabel = nullptr;
    QPushButton* pausestartButton = nullptr;
    QPushButton* endButton = nullptr;

signals:
    void FinishRecordSignal();

public slots:
    void on_endButton_clicked();
    void on_pausestartButton_clicked();
    void updateDisplay();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRect AllowedArea() const;
    void EndNow();

    QTimer* m_pTimer = nullptr;
    // Monotonic ms (GetTickCount64): a recording over midnight counts on.
    uint64_t m_u64Start = 0;
    uint64_t m_u64Pause = 0;
    QString m_qstrTime;
    bool m_bRunning = false;
    QString m_qstrRecordDir;
    QString m_qstrRecordPath;
    QPoint m_ptPress;
    bool m_bMovedByUser = false;
    int m_iPressScreen = 0;
};
