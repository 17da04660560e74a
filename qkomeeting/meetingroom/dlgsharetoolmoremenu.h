#pragma once
// The pop-up list under the share tool bar's "更多": the room's secondary
// commands as painted rows, shown by role, rights and meeting state. A click
// only emits the row's signal; the room's tool bar and its more panel carry
// the command out as for their own buttons. One menu per process.

#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>

#include <vector>

class DlgShareToolMoreMenu final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 132;
    static constexpr int kRowPitch = 36;
    static constexpr int kRowHeight = 32;
    static constexpr int kTopMargin = 8;

    // Row indexes (hover and hit index; 0 is none).
    enum Item {
        ItemNone = 0,
        ItemInvite = 1,
        ItemChat = 2,
        ItemLayout = 3,
        ItemMeetingSet = 4,
        ItemCheckIn = 5,
        ItemLocalRecord = 6,
        ItemSubtitle = 7,
        ItemAudioSet = 8,
        ItemVideoSet = 9,
        ItemEndMeeting = 10,
        ItemGroupDiscuss = 11,
        ItemAssist = 12,
        ItemHelp = 13,
        ItemV2Subtitle = 14,
        ItemAISummary = 15,
    };

    // What decides which rows show and what they read.
    struct State {
        int role = 3;
        bool inGroupDiscussion = false;
        bool groupDiscussEntry = false;
        bool helpEntry = false;
        bool showSubTitle = false;
        bool v2Subtitle = false;
        bool translationRight = false;
        bool summaryRight = false;
        bool creatorSameAccount = false;
        bool localStartSignIn = false;
        bool startCheckIn = true;
        bool openV2Subtitle = false;
        bool openAISummary = false;
        bool askHelp = false;
    };
    struct Row {
        int item;
        QString caption;
    };

    // The rows shown for state, top to bottom.
    static std::vector<Row> VisibleRows(const State& state);
    static int MenuHeight(int rows) { return kRowPitch * rows + 12; }
    static State CurrentState();

    static DlgShareToolMoreMenu* GetInstance(QWidget* parent = nullptr);

    int HoverItem() const { return m_iHoverItem; }
    QRect ItemRect(int item) const;
    bool IsCheckInShown() const { return m_bShowCheckIn; }

signals:
    void sigShowShareToolMoreMenu(bool bShow);
    void sigShareToolMoreMenuClickInvate();
    void sigShareToolMoreMenuClickChat();
    void sigShareToolMoreMenuClickLayout();
    void sigShareToolMoreMenuClickMeetingSet();
    void sigShareToolMoreMenuClickCheckIn();
    void sigShareToolMoreMenuClickLocalRecord();
    void sigShareToolMoreMenuClickSubtitle();
    void sigShareToolMoreMenuClickAudioSet();
    void sigShareToolMoreMenuClickVideoSet();
    void sigShareToolMoreMenuClickEndMeeting();
    void sigShareToolMoreMenuClickGroupDiscuss();
    void sigShareToolMoreMenuClickAssist();
    void sigShareToolMoreMenuClickHelp();
    void sigShareToolMoreMenuClickV2Subtitle();
    void sigShareToolMoreMenuClickAISummary();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    explicit DlgShareToolMoreMenu(QWidget* parent);
    void InitSlogMap();
    void OnShowMenu(bool bShow);
    void PlaceAgainstToolBar();
    void LayoutRows();
    void TestHoverItem(const QPoint& pos);
    void TestPressItem(const QPoint& pos);
    void EmitItem(int item);
    QImage Icon(int item) const;

    std::vector<QImage> m_icons; // by item index
    QImage m_imgRedDot;
    QRect m_rects[16]; // by item index; null when not shown
    std::vector<Row> m_rows;
    int m_iHoverItem = 0;
    QRect m_rcHoverItem;
    bool m_bShowCheckIn = false;
};
