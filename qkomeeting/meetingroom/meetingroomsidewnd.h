// The room's side window: a painted tab bar ("字幕", "AI总结") with a menu
// per tab, and below it the caption page and the AI summary page with its
// buttons. It talks to the rest of the client only through the hub.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QVector>
#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class MeetingRoomSideWndAISummary;
class MeetingRoomSideWndSubtitle;

namespace sidewnd {

// Whether `cursor` is on the handle of a vertical scroll bar whose global
// rectangle is `bar` (the test reaches 20 px right of the bar).
bool CursorOnHandle(const QRect& bar, int minimum, int maximum, int pageStep, int value, const QPoint& cursor);

} // namespace sidewnd

class MeetingRoomSideWndTabMenu final : public QWidget {
    Q_OBJECT
public:
    struct Item {
        QRect rect;
        QString text;
        bool hovered = false;
        int id = 0;
    };
    explicit MeetingRoomSideWndTabMenu(QWidget* parent);
    void AddItem(const QString& text, int menuId);
    const QVector<Item>& Items() const { return m_items; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    int m_itemHeight = 32;
    QVector<Item> m_items;
};

class MeetingRoomSideWndTopTabButton final : public QWidget {
    Q_OBJECT
public:
    MeetingRoomSideWndTopTabButton(const QString& text, int type, QWidget* parent);
    void SetState(int state);
    int State() const { return m_state; }
    int Type() const { return m_type; }
    QString Text() const { return m_text; }
    QRect MenuIconRect() const { return m_menuRect; }
    MeetingRoomSideWndTabMenu* Menu() const { return m_menu; }
    void ShowTabMenu();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QString m_text;
    int m_type = 0;
    QRect m_menuRect;
    int m_state = 0;
    MeetingRoomSideWndTabMenu* m_menu = nullptr;
};

class MeetingRoomSideWndTop final : public QWidget {
    Q_OBJECT
public:
    explicit MeetingRoomSideWndTop(QWidget* parent);
    bool HasTab(int type) const;
    void RemoveTab(int type);
    void LayoutTabs();
    int GetTabCount() const { return m_tabs.size(); }
    int GetCurrentTabType() const;
    const QVector<MeetingRoomSideWndTopTabButton*>& Tabs() const { return m_tabs; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void AddTab(const QString& text, int type);
    void Select(QWidget* button);
    void OnClickAISummary(bool open);

    QVector<MeetingRoomSideWndTopTabButton*> m_tabs;
    MeetingRoomSideWndTopTabButton* m_current = nullptr;
};

class MeetingRoomSideWnd final : public QWidget {
    Q_OBJECT
public:
    explicit MeetingRoomSideWnd(QWidget* parent);
    // Lets go of the hub's signals before its buttons go.
    ~MeetingRoomSideWnd() override;

    bool IsCursorOnScrollHandle() const;
    int GetTabCount() const { return widgetTopTab->GetTabCount(); }
    int GetCurrentTabType() const { return widgetTopTab->GetCurrentTabType(); }
    QString GetSavePath(const QString& folder, const QString& fileName);

    QWidget* widgetContent;
    MeetingRoomSideWndTop* widgetTopTab;
    QFrame* line;
    QStackedWidget* stackedWidget;
    QWidget* pageSubtitle;
    QScrollArea* scrollAreaSubtitle;
    MeetingRoomSideWndSubtitle* subtitlePage;
    QWidget* pageAISummary;
    QLabel* labelSumarryTip;
    QScrollArea* scrollArea_AISummary;
    MeetingRoomSideWndAISummary* aiSummaryPage;
    QWidget* widgetSummaryButtons;
    QPushButton* pushButton_copy;
    QPushButton* pushButton_save;
    QPushButton* pushButton_sumarryAgain;

public slots:
    void on_pushButton_copy_clicked(bool checked = false);
    void on_pushButton_save_clicked(bool checked = false);
    void on_pushButton_sumarryAgain_clicked(bool checked = false);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void OnMenuItem(int type, int id);
    void SetSummaryButtons(bool enabled);

    bool m_bFollowSubtitle = true;
    bool m_bFollowSummary = true;
};
