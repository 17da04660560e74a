#pragma once
// The room's quality monitor: system, network, audio, video and share
// figures, refreshed each second while shown. It reads what the room and
// the system sampler stored in the hub; only the CPU's clock and core
// count it asks the system for, once.

#include <QDialog>

#include <KoRTCEngine/IKoCloudRTCEngine.h>

#include <string>

class DlgQosUserSearch;
class MessageTip;
class QFrame;
class QLabel;
class QMouseEvent;
class QPushButton;

class DlgQosMonitor : public QDialog {
    Q_OBJECT
public:
    explicit DlgQosMonitor(QWidget* parent = nullptr);

    void updateQosInfo();
    void RefreshView();
    void HandleDragEvent(QEvent* event);

    // The CPU figures of /proc/cpuinfo: the clock text after the first "@"
    // up to "GHz" of the first model name (kept when there is none), and
    // the first "cpu cores" count (kept when it is not a number).
    static void ParseCpuInfo(const QString& cpuinfo, std::string& clock, int& cores);
    // The clock rule on one processor name.
    static bool ParseCpuClock(const QString& name, std::string& clock);

    QLabel* Label(const char* name) const;
    DlgQosUserSearch* Picker() const { return m_pPicker; }
    MessageTip* Tip() const { return m_pTip; }

public slots:
    void on_pushButtonClose_clicked();
    void on_btnArrowDown_clicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void BuildForm();
    void UpdateOverallInfo();
    void UpdateLocalInfo();
    void UpdateRemoteInfo(KoCloudRTCRemoteStatistics& entry);
    static bool HasVideoFlow(const KoCloudRTCRemoteStatistics& entry);
    static void QueryCpuInfo();
    void SetText(const char* name, const QString& text);

    QWidget* frame = nullptr;
    QLabel* labelTips = nullptr;
    QWidget* wgtAttendeeSelector = nullptr;
    QLabel* lbAttendeeName = nullptr;
    QPushButton* btnAudio = nullptr;
    QPushButton* btnVideo = nullptr;
    MessageTip* m_pTip = nullptr;
    DlgQosUserSearch* m_pPicker = nullptr;
};
