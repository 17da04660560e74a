#pragma once
// The combo boxes' own drop-down list: a frameless top-level window that
// paints the entries as 32 px rows with a hover fill and a tick at the
// current one, and broadcasts a row click through the hub.

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QWidget>

class QComboBox;

// One row of the list.
struct ComboxListItem {
    enum State { Normal = 0, Hovered = 1, Selected = 2, SelectedHovered = 3 };
    QString text;
    QRect rect; // hit area in list coordinates
    int state = Normal;
};

class MeetingRoomComboxList : public QWidget {
    Q_OBJECT
public:
    // A top-level window without a parent; its combo box deletes it.
    explicit MeetingRoomComboxList(QComboBox* combo);
    ~MeetingRoomComboxList() override;

    void SetColors(QColor background, QColor hover, QColor text, bool whiteShadow);
    void SetSelectedIcon(bool show, QString path);
    void SetPopupParent(QWidget* parent) { m_pPopupParent = parent; }
    QWidget* PopupParent() const { return m_pPopupParent; }
    // All entries, or those the filter prefix keeps; hides 10 ms later
    // when no row is left.
    void ResetItems();
    // The entries that start with `prefix`, regardless of case.
    void FilterItems(QString prefix);
    // Marks the row at the combo box's current index when its text is `text`.
    void MarkCurrentItem(QString text);
    int ItemCount() const { return m_items.size(); }
    QString ItemText(int row) const;
    // The first row drawn with the tick, -1 for none.
    int MarkedRow() const;
    int ItemState(int row) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void ClearRows();
    void SetRows(const QStringList& rows);

    QComboBox* m_pCombo;
    QWidget* m_pPopupParent = nullptr;
    QList<ComboxListItem*> m_items;
    QString m_qstrPrefix;
    QImage m_imgTick;
    bool m_bShowTick = true;
    QColor m_background;
    QColor m_hover;
    QColor m_text;
    bool m_bWhiteShadow = false;
};
