#pragma once
// The room's combo box: painted in the room's style, it opens its own
// drop-down list (never Qt's pop-up); a row click reaches it through the
// hub and sets its current item, so the usual QComboBox signals follow.

#include <QComboBox>
#include <QImage>

class MeetingRoomComboxList;

class MeetingRoomCombox : public QComboBox {
    Q_OBJECT
public:
    explicit MeetingRoomCombox(QWidget* parent = nullptr);
    ~MeetingRoomCombox() override;

    void SetPlaceholderText(QString text);
    QString PlaceholderText() const { return m_qstrPlaceholder; }
    // The window the list opens over; passed on with every row click.
    void SetPopupParent(QWidget* parent);
    void AddItem(QString text);
    void AddItem(QString text, int data);
    void ClearItems();
    MeetingRoomComboxList* PopupList() const { return m_pList; }

signals:
    // The entries changed: the list rebuilds its rows.
    void sigResetItemList();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void OnItemClick(QWidget* popupParent, QWidget* comboBox, QString text, int index);

    QString m_qstrPlaceholder;
    QImage m_imgArrow;
    MeetingRoomComboxList* m_pList = nullptr;
};
