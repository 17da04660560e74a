#pragma once

// The host's one widget. Started by the meeting room it stays hidden: its
// message window on the bus is the host's communication window, relaying
// the room's commands and records to the window library and the library's
// notices back to the room. Started by hand it carries the test form.

#include <KoWhiteBoard/kowhiteboard.h>
#include <Slatehost/roomprotocol.h>

#include "hostbuild.h"
#include <platform/msgbus.h>

#include <QWidget>

#include <cstdint>
#include <map>
#include <memory>

class QCheckBox;
class QPlainTextEdit;
class QTimer;

namespace slatehost {

// The screen a share rectangle is centred on: 0 when the primary screen's
// geometry holds the centre (its border included), else 1. Any rectangle the
// room sends, valid or not.
int ScreenOfCentre(const QRect& primary, const room::ShareRect& r);

class DemoWidget : public QWidget {
    Q_OBJECT
public:
    explicit DemoWidget(const HostBuild& build = ThisHostBuild());
    ~DemoWidget() override;

    void setParentWidget(QWidget* parent);
    // The MSG_WB2MT target; messages and records are taken only from the
    // process that owns it.
    void setRoomWindow(HWND room);
    HWND roomWindow() const;
    // Starts the board, reports the communication window, starts the watch.
    void start(const KoBoardStartParm& parm);
    void stop();
    // The communication window (registered on first use); null when the bus
    // could not register it.
    HWND commWindow();

    // The test form (hand-driven mode).
    void startFromForm();
    void updateFromForm();
    KoBoardStartParm formStartParm();
    QPlainTextEdit* field(const QString& objectName) const;

    LRESULT onMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    int OnReceiveKoMeetingCpData(WPARAM wParam, const COPYDATASTRUCT* cds);
    void onNotify(const OnBoardNotifyParm& parm);
    uint64_t boardWindow() const { return m_boardWindow; }

public Q_SLOTS:
    void WBTypeChange(int state);
    HWND getAnnotateWnd(QString strHwnd);
    void commonTimer();
    void slRefreshCanvas();

private:
    const HostBuild& m_build;
    void buildForm();
    void handleCommand(uint32_t code, uint32_t arg);
    // The newer library's own commands (its settings record, its fold).
    void handleSettingsCommand(uint32_t code, uint32_t arg);
    void bringBoardForward();
    void postToRoom(int code, LPARAM arg);

    QWidget* m_parent = nullptr;
    KoWhiteBoard* m_board = nullptr;
    std::unique_ptr<KoBoardStartParm> m_started;
    QTimer* m_timer = nullptr;
    HWND m_comm = nullptr;
    HWND m_room = nullptr;
    uint64_t m_boardWindow = 0;
    QCheckBox* m_secondScreen = nullptr;
    QCheckBox* m_localAnnotate = nullptr;
    QCheckBox* m_multiSteps = nullptr;
    std::map<QString, QPlainTextEdit*> m_fields;
};

} // namespace slatehost
