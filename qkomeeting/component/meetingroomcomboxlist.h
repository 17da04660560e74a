#pragma once
// Least form of the combo boxes' own drop-down list (the room controls
// bring the full one): rows of the combo box's entries, a tick at the
// current one, and a click broadcast through the hub.

#include <QColor>
#include <QImage>
#include <QStringList>
#include <QWidget>

class QComboBox;

class MeetingRoomComboxList : public QWidget {
    Q_OBJECT
public:
    // A top-level window without a parent; its combo box owns it.
    explicit MeetingRoomComboxList(QComboBox* combo);

    void SetColors(QColor background, QColor hover, QColor text, bool whiteShadow);
    void SetSelectedIcon(bool show, QString path);
    void SetPopupParent(QWidget* parent) { m_pPopupParent = parent; }
    // All entries, or those the filter prefix keeps.
    void ResetItems();
    // The entries that start with `prefix`, regardless of case.
    void FilterItems(QString prefix);
    // Marks the row at the combo box's current index when its text is `text`.
    void MarkCurrentItem(QString text);
    int ItemCount() const { return m_rows.size(); }
    QString ItemText(int row) const { return m_rows.value(row); }
    int MarkedRow() const { return m_iMarked; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setRows(const QStringList& rows);

    QComboBox* m_pCombo;
    QWidget* m_pPopupParent = nullptr;
    QStringList m_rows;
    QString m_qstrPrefix;
    int m_iMarked = -1;
    QImage m_imgTick;
    bool m_bShowTick = true;
    QColor m_background{0x2A, 0x2E, 0x36};
    QColor m_hover{255, 255, 255, 0x19};
    QColor m_text{0xE0, 0xE0, 0xE0};
    bool m_bWhiteShadow = false;
};
