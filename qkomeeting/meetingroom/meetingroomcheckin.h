// The meeting sign-in: the window with its painted list of signed-in
// participants, the status tag over the room, and the rules they follow.
#pragma once

#include "checkinentry.h"

#include <komeetingdll/sdksignal.h>

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>

class QFrame;
class QLabel;
class QPushButton;

namespace checkin {

constexpr int kRowHeight = 45;

enum class DeviceIcon { PC, Phone, TV, Web, Screen };
DeviceIcon IconFor(int type, int deviceType);

// The thumb's height for n rows in a view of `height` pixels; above the
// height (no thumb) when the rows fit.
int ThumbHeight(int height, int rows);

// The finish notice by the role of who ended it.
QString FinishNotice(int role, const QString& name);

} // namespace checkin

class MeetingRoomCheckInList final : public QWidget {
    Q_OBJECT
public:
    explicit MeetingRoomCheckInList(QWidget* parent);
    ~MeetingRoomCheckInList() override;

    void AddItem(CheckInItemInfo* item);
    void ClearItems();
    void ScrollBy(int delta);
    void ScrollTo(int pos);

    int Count() const { return m_listItems.size(); }
    const QList<CheckInItemInfo*>& Items() const { return m_listItems; }
    const QList<CheckInItemInfo*>& ShownItems() const { return m_listShownItems; }
    int ScrollPos() const { return m_iScrollPos; }
    int ScrollbarHeight() const { return m_iScrollbarH; }
    QRect ScrollbarRect() const { return m_rectScrollbar; }
    const CheckInItemInfo* HoverItem() const { return m_pHoverItem; }
    // The name as the row shows it, for a column `limit` pixels wide.
    QString ShownName(const QString& nick, int limit) const;
    int NameLimit() const;

signals:
    void sigSigninNum(int iNum);

public slots:
    void slotUpdateCheckInList();

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void Clamp();
    void PaintRow(QPainter& p, CheckInItemInfo* item, const QRect& row);

    QList<CheckInItemInfo*> m_listItems;
    QList<CheckInItemInfo*> m_listShownItems;
    CheckInItemInfo* m_pHoverItem = nullptr;
    int m_iAllItemHeight = 0;
    int m_iScrollPos = 0;
    int m_iScrollbarH = 0;
    QRect m_rectScrollbar;
    QRect m_rectNameTitle;
    QRect m_rectTimeTitle;
    bool m_bDragScrollbar = false;
    bool m_bDragList = false;
    QPoint m_ptLastPos;
    std::array<QImage, 5> m_icons;
};

class MeetingRoomScreenTag final : public QWidget {
    Q_OBJECT
public:
    explicit MeetingRoomScreenTag(QWidget* parent);

signals:
    void sigClickSignInTag();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QImage m_icon;
    QImage m_arrow;
};

class MeetingRoomCheckInDialog final : public QWidget {
    Q_OBJECT
public:
    MeetingRoomCheckInDialog();
    void SetOwner(QWidget* room);
    void InitSlotMap();
    void UpdateStayOnTop();

    QFrame* frameCheckIn;
    QLabel* labelCheckInTitle;
    MeetingRoomCheckInList* widgetCheckInList;
    QPushButton* pushButtonEndCheckIn;
    QPushButton* pushButtonClose;

    // Handlers of the middle layer's sign-in signals.
    void OnLaunchSignIn(const QString& text);
    void OnFinishSignIn(int result);
    // The record is shared: its last holder frees it, once.
    void OnFinishSignInBroadcast(SharedEventRecord record);
    void OnSignInListBroadcast(const QString& text);
    void OnSignInUpdateResp(const QString& text);
    void OnSignInUpdateBroadcast(const QString& text);
    void OnSignInUpdateEventBroadcast(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnEndClicked();
    QWidget* m_form = nullptr;
    QPoint m_lastPos;
};
