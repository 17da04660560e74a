#pragma once
// The attendee panel's pages: the list of all participants and the second
// list (unmuted, or the invitees still to join in a meeting the chat
// application started), each in its frame, the page buttons with their
// underline, the text last searched on each page, and the counts and titles
// refreshed once after a burst of changes.
#include <QObject>
#include <QString>
#include <QTimer>

#include <array>

class AttendeeWidget;
class QButtonGroup;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QWidget;
class ResizeableWindowWidget;

// What the pages need of the room around them.
class RoomAttendeePanelHost {
public:
    virtual ~RoomAttendeePanelHost() = default;
    virtual int LocalRole() const = 0;
    // The panel floats (its own title) rather than docks (the tab's text).
    virtual bool PanelFloating() const = 0;
    // The request page's own search and refresh.
    virtual void SearchRequests(const QString& text) = 0;
    virtual void RefreshRequests() = 0;
    // The lists were refreshed: what shows their counts elsewhere follows.
    virtual void ListsRefreshed() = 0;
    // The lock icons beside the titles follow a change of the lists.
    virtual void UpdateLockIcons() = 0;
};

class RoomAttendeePanel : public QObject {
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 500;
    // The form's attendee panel.
    struct Widgets {
        ResizeableWindowWidget* allFrame = nullptr;
        ResizeableWindowWidget* secondFrame = nullptr;
        QStackedWidget* pages = nullptr;
        QPushButton* allButton = nullptr;
        QPushButton* secondButton = nullptr;
        QPushButton* requestButton = nullptr;
        QFrame* underline = nullptr;
        QLineEdit* search = nullptr;
        QLabel* floatingTitle = nullptr;
        QWidget* floatingTitleBar = nullptr;
        QPushButton* tabButton = nullptr;
        QWidget* pageRow = nullptr;
        QLabel* requestDot = nullptr;
    };
    RoomAttendeePanel(QObject* parent, RoomAttendeePanelHost& host, Widgets widgets);

    // The two lists in their frames and the search field wired; once.
    void CreateLists();
    AttendeeWidget* AllList() const { return m_pAttendeeWidget; }
    AttendeeWidget* SecondList() const { return m_pMuteAttendeeWidget; }
    std::array<AttendeeWidget*, 2> Lists() const { return {m_pAttendeeWidget, m_pMuteAttendeeWidget}; }

    // A page button: the page, its underline and its last search.
    void ShowPage(int page);
    void MoveTabLine(int page);
    // The page row by the local role: hosts and administrators see the
    // request page, a chat-application meeting the not-joined page.
    void ShowPagesForRole(int role);
    void OnSearchTextChanged(const QString& text);
    void SearchAgain();
    void SearchCurrentPage(const QString& text);
    QString* PageSearch(int page);

    // Counts, titles, sort and search once, `ms` after the last change.
    void RestartRefresh(int ms);
    bool IsRefreshPending() const { return m_timerFreshAttendee.isActive(); }
    void UpdateTabCounts();
    // "全部(n人)" on the page button; `frameTitle` puts it on the list's frame too.
    void ShowAllCount(int count, bool frameTitle);
    // The floating panel's title centred over its bar after a change of its text.
    void CenterFloatingTitle();
    int CurrentPage() const;

public slots:
    // The counts and titles once after the last change.
    void Refresh();

private:
    RoomAttendeePanelHost& m_host;
    Widgets m_w;
    AttendeeWidget* m_pAttendeeWidget = nullptr;
    AttendeeWidget* m_pMuteAttendeeWidget = nullptr;
    QButtonGroup* m_pAttendeePageGroup = nullptr;
    QTimer m_timerFreshAttendee{this};
    std::array<QString, 3> m_searches;
};
