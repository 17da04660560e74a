#pragma once
// The main window pages' drop-down box: painted white with a thin border,
// it opens its own list under itself (never Qt's pop-up) and, on the
// meeting-number pages, takes pasted text only when it is a meeting number.

#include <QComboBox>
#include <QImage>

class MeetingRoomComboxList;
class QLineEdit;

class ComboBoxListForMainUi : public QComboBox {
    Q_OBJECT
public:
    explicit ComboBoxListForMainUi(QWidget* parent = nullptr);
    ~ComboBoxListForMainUi() override;

    // 1: Ctrl+V goes through the meeting-number filter.
    void setPasteMode(int mode) { m_iPasteMode = mode; }
    void setIndexOnItemClick(bool select) { m_bIndexOnItemClick = select; }
    void setShowBorder(bool show)
    {
        m_bShowBorder = show;
        update();
    }
    // Places and shows the list under the box, `xOffset` px further right.
    void showMyPopup(int xOffset);
    MeetingRoomComboxList* popupList() const { return m_pList; }

    // True for at most 12 characters, spaces removed, that are a meeting
    // number: decimal digits only (a sign is never part of one).
    static bool IsPastableMeetingNumber(const QString& spacesRemoved);

signals:
    // Emitted by the owning page with the text typed so far.
    void sigDisplayTextMatch(QString qstrText);

private slots:
    void validateAndPaste(QString strAppendText);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void onItemClick(QWidget* popupParent, QWidget* comboBox, QString text, int index);
    // Where the open list stands: under the box's right edge.
    QPoint PopupPlace() const;
    // The open list follows the box when its page scrolls, or closes once
    // the box has left the page's view.
    void FollowBox();
    void WatchAncestors();

    MeetingRoomComboxList* m_pList = nullptr;
    QLineEdit* m_pPasteEdit = nullptr;
    int m_iPasteMode = 0;
    int m_iPopupXOffset = 0;
    bool m_bIndexOnItemClick = true;
    bool m_bShowBorder = true;
    QImage m_imgArrow;
};
