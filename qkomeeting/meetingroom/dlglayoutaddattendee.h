#pragma once
// The custom-order editor ("添加参会者"): attendee chips on the right are
// dragged into the numbered windows of the equal-split layout on the left.
// The placements stay on screen only: OK, cancel and close just hide it.

#include <QByteArray>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QWidget>

class LayoutContactFrame;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpacerItem;
class QStackedWidget;
class QVBoxLayout;

// What a chip carries while it is dragged ("application/x-dnditemdata").
struct LayoutDragRecord {
    QPixmap picture;
    QPoint hotSpot;
    QString userId;
    QString name;
    qint32 colorIndex = 0;

    QByteArray Encode() const;
    // False when the bytes end before the record does.
    static bool Decode(const QByteArray& bytes, LayoutDragRecord* out);
};

class DlgLayoutWindow : public QWidget {
    Q_OBJECT
public:
    explicit DlgLayoutWindow(QWidget* parent = nullptr);
    void SetIndexAndMode(int index, int mode);
    void SetHover(bool hover);
    void SetDragOver(bool over);
    void SetAttendee(QString name, int colorIndex, QString userId);
    void SetFilled(bool filled) { m_bFilled = filled; }

    bool IsFilled() const { return m_bFilled; }
    QString UserId() const { return m_strUserId; }
    QFrame* frame() const { return m_frame; }
    QLabel* labelColor() const { return m_labelColor; }
    QLabel* label() const { return m_label; }
    QLabel* labelNickName() const { return m_labelNickName; }
    QPushButton* deleteBar() const { return m_pushButton; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QFrame* m_frame = nullptr;
    QLabel* m_labelColor = nullptr;
    QLabel* m_label = nullptr;
    QLabel* m_labelNickName = nullptr;
    QPushButton* m_pushButton = nullptr;
    QString m_strUserId;
    bool m_bFilled = false;
    int m_iIndex = 0;
    int m_iMode = 0;
};

class DlgLayoutAddAttendee : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kMimeType = "application/x-dnditemdata";

    explicit DlgLayoutAddAttendee(QWidget* parent = nullptr);
    ~DlgLayoutAddAttendee() override;

    void FillAttendees();
    void OpenLayout(int mode);
    // A drop of this editor's own drag at a point in its coordinates: the
    // first shown window there takes the attendee. False when none does.
    bool DropRecordAt(const QPoint& pos, const QByteArray& record);
    // Outlines the window under the point (editor coordinates) in blue.
    void DragOverAt(const QPoint& pos);

    const QList<LayoutContactFrame*>& Chips() const { return m_listContacts; }
    const QList<DlgLayoutWindow*>& Windows() const { return m_listWindows; }
    QFrame* frameWindow() const { return m_frameWindow; }
    QFrame* titleStrip() const { return m_frame2; }
    QPushButton* pushButtonClose() const { return m_pushButtonClose; }
    QPushButton* pushButtonCancel() const { return m_pushButtonCancel; }
    QPushButton* pushButtonComfirm() const { return m_pushButtonComfirm; }

public slots:
    void on_pushButtonClose_clicked();
    void on_pushButtonCancel_clicked();
    void on_pushButtonComfirm_clicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void StartChipDrag(LayoutContactFrame* chip, const QPoint& pressPos);
    QRect WindowRect(const DlgLayoutWindow* window) const;

    QFrame* m_frame = nullptr;
    QFrame* m_frame2 = nullptr;
    QLabel* m_labelTitle = nullptr;
    QPushButton* m_pushButtonClose = nullptr;
    QFrame* m_frameWindow = nullptr;
    QLabel* m_labelText = nullptr;
    QLineEdit* m_lineEdit = nullptr;
    QStackedWidget* m_stackedWidget = nullptr;
    QWidget* m_contents = nullptr;
    QPushButton* m_pushButtonCancel = nullptr;
    QPushButton* m_pushButtonComfirm = nullptr;
    QVBoxLayout* m_layoutContacts = nullptr;
    QSpacerItem* m_spacer = nullptr;
    QList<LayoutContactFrame*> m_listContacts;
    QList<DlgLayoutWindow*> m_listWindows;
    QPoint m_ptLast;
};
