#pragma once
// The tool bar's more panel: the less frequent meeting actions in one
// column, laid out by the local role, the meeting's rights and the room
// kind. Most items hide the panel and ask the room; check-in, captions and
// the AI summary are switched here.

#include <QDialog>
#include <QString>
#include <QUrl>

class QToolButton;

class ToolBarMoreWidget : public QDialog {
    Q_OBJECT
public:
    ToolBarMoreWidget(int role, QWidget* parent = nullptr);

    // Where the panel stands over the tool bar: toolBarGlobal is the tool
    // bar's global position, moreCentre the more button's centre in it.
    static QPoint PositionOverToolBar(const QPoint& toolBarGlobal, int moreCentre, const QSize& panel, bool win7);
    // Slides to a position in 100 ms (after a role change).
    void SlideTo(const QPoint& target);
    // The control-assistant page with its query encoded; empty unless the
    // page address is https.
    static QUrl BuildAssistantUrl(const QString& page, const QString& token, const QString& customerId,
                                  const QString& subscriberId, const QString& meetingId);
    // What the layout depends on, read from the middle layer and the hub.
    struct LayoutFacts {
        int role = 0;
        bool inGroup = false;
        bool serverCaptions = false; // a private room: server captions and AI summary
        bool translationRight = false;
        bool summaryRight = false;
        bool creator = false;
        int discussCapacity = 0;
        bool newSkin = false;
        bool showSubtitle = false;
        bool localStartSignIn = false;
        bool roomShowsGroupDiscuss = false;
    };
    static LayoutFacts CurrentFacts();
    // The share tool bar's more menu leads to the same actions: each of its
    // entry signals (sigShareToolMoreMenuClick...) is connected to the
    // panel's action; a menu without one of them leaves that entry alone.
    // Returns the number of entries connected.
    int ConnectShareToolMoreMenu(QObject* menu);
    int RefreshLayout();
    int RefreshLayout(const LayoutFacts& facts);

    QWidget* widget = nullptr;
    QToolButton* toolButtonGroupDiscussion = nullptr;
    QToolButton* toolButtonMeetingSetting = nullptr;
    QToolButton* toolButtonRecord = nullptr;
    QToolButton* toolButtonSubtitles = nullptr;
    QToolButton* toolButtonCheckIn = nullptr;
    QToolButton* toolButton_openV2Subtitle = nullptr;
    QToolButton* toolButton_aiSummary = nullptr;
    QToolButton* toolButtonAudioSetting = nullptr;
    QToolButton* toolButtonVideoSetting = nullptr;
    QToolButton* toolButtonControlAssistant = nullptr;

signals:
    void sigMoreSubtitleSettings();
    void sigMoreRecordClicked();
    void sigHideToolbarMoreMenu();
    void sigMoreBasicMeetingSetting();
    void sigMoreAudioSetting();
    void sigMoreVideoSetting();
    void sigMoreCheckIn(bool bStartCheckIn);
    void sigMoreGroupDiscussion();

public slots:
    void on_toolButtonMeetingSetting_clicked();
    void on_toolButtonRecord_clicked();
    void on_toolButtonSubtitles_clicked();
    void on_toolButtonAudioSetting_clicked();
    void on_toolButtonVideoSetting_clicked();
    void on_toolButtonControlAssistant_clicked();
    void on_toolButtonGroupDiscussion_clicked();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void InitItemIconText();
    void InitSlotMap();
    int LayoutHostItems(const LayoutFacts& f);
    int LayoutMemberItems(const LayoutFacts& f);
    void SetItem(QToolButton* item, const char* icon, const QString& text);
    // Check-in, captions and AI summary (their own source file).
    void OnClickCheckIn();
    void ToggleV2Subtitle();
    void OnTranslateStatus(int nType);
    void OnAISummaryClicked(bool checked);
    void OnAISummaryResult(int nType);
    void OnCloseAISummary();
    void SetCheckInCaption();

    QWidget* m_pShadowFrame = nullptr;
    bool m_bUserClickV2Subtitle = false;
};
