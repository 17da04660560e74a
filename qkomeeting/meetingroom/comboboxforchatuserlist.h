/*
 * Splits the picker into three widgets: the combo box holds the entries and the selection, a
 * frameless window draws the frame, and an inner list draws the rows and handles the mouse.
 * Colours and the current index are handed down from the box through the window to the list.
 * Geometry has to be set before the window is shown, because the list's height limits its
 * scrolling.
 */
#pragma once
// The chat panel's "发给：" picker: a combo box that paints itself and opens
// its own pop-up above itself. The pop-up holds a painted list of the box's
// entries with a hover highlight and wheel scrolling; a pick travels over the
// hub's sigMeetingRoomComboxItemClick, and each box takes only its own.

#include <QColor>
#include <QComboBox>
#include <QImage>
#include <QList>
#include <QRect>
#include <QWidget>

struct ChatUserItem {
    QString text;
    QRect rect;     // the row's highlight area
    int index = -1;
};

class ComboBoxForChatUserItemList : public QWidget {
    Q_OBJECT
public:
    ComboBoxForChatUserItemList(QComboBox* picker, QWidget* parent);
    ~ComboBoxForChatUserItemList() override;

    void SetColors(const QColor& bk, const QColor& hover, const QColor& text);
    // Only stores the number; it neither repaints nor changes the combo box.
    void SetCurrentIndex(int index) { m_iCurIndex = index; }
    void SetPopupParent(QWidget* parent) { m_pPopupParent = parent; }
    void ScrollBy(int pixels);
    void ClearItems();

    // The selected row is not marked in the painting; the highlight follows HoverIndex alone.
    int CurrentIndex() const { return m_iCurIndex; }
    int HoverIndex() const { return m_iHoverIndex; }
    int ScrollY() const { return m_iScrollY; }
    const QList<ChatUserItem*>& Items() const { return m_listItems; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Owned rows, covering just the entries visible at the last paint; ClearItems deletes them.
    QList<ChatUserItem*> m_listItems;
    QWidget* m_pPopupParent = nullptr;
    // Not owned; the source of the entries at each paint.
    QComboBox* m_pComboBox = nullptr;
    QColor m_colorBk;
    QColor m_colorHover;
    QColor m_colorText;
    int m_iCurIndex = 0;
    int m_iHoverIndex = 0;
    // Pixels hidden above the top edge, kept at 0 or more by ScrollBy.
    int m_iScrollY = 0;
    // Also the divisor that finds the first visible row, so it must not be zero.
    int m_iItemHeight = 32;
    int m_iContentHeight = 0;
};

class ComboBoxForChatUserItemListParentWidget : public QWidget {
    Q_OBJECT
public:
    ComboBoxForChatUserItemListParentWidget(QComboBox* picker, QWidget* parent);
    ~ComboBoxForChatUserItemListParentWidget() override;

    void SetPopupGeometry(int x, int y, int w, int h);
    void SetColors(const QColor& bk, const QColor& hover, const QColor& text);
    void SetCurrentIndex(int index);
    void SetPopupParent(QWidget* parent);
    ComboBoxForChatUserItemList* ItemList() const { return m_pItemList; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ComboBoxForChatUserItemList* m_pItemList = nullptr;
    // Includes the margins: 205 less 14 leaves 191 pixels, just under six rows of 32.
    int m_iMaxHeight = 205;
    QColor m_colorBk{QStringLiteral("#4B4F58")};
};

class ComboBoxForChatUserList : public QComboBox {
    Q_OBJECT
public:
    explicit ComboBoxForChatUserList(QWidget* parent = nullptr);

    void SetPopupTopHint(QWidget* host);
    ComboBoxForChatUserItemListParentWidget* Popup() const { return m_pPopup; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void PlacePopup();

    // Belongs to the picker's parent widget, so the picker does not delete it.
    ComboBoxForChatUserItemListParentWidget* m_pPopup = nullptr;
    QImage m_imgArrow;
};
