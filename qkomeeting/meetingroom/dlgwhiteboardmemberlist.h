#pragma once
// The searchable attendee picker of the annotator list: the room's painted
// attendee list in its whiteboard mode, where each row has a choice radio.

#include <QPoint>
#include <QWidget>

class AttendeeMyWidget;
class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

class DlgWhiteBoardMemberList final : public QWidget {
    Q_OBJECT
public:
    explicit DlgWhiteBoardMemberList(QWidget* parent);
    ~DlgWhiteBoardMemberList() override;

    QLineEdit* SearchEdit() const { return searchLineEdit; }
    QAction* ClearAction() const { return m_pClearAction; }
    QToolButton* OkButton() const { return toolButtonOk; }
    AttendeeMyWidget* AttendeeList() const { return m_pAttendeeList; }
    // Remote participants of the meeting whose choice flag is set.
    static int SelectedRemoteCount();

public slots:
    void on_searchLineEdit_textChanged(const QString& text);
    void on_toolButtonOk_clicked();
    void on_toolButtonCancel_clicked();
    void on_pbClose_clicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildForm();
    void ApplySkin();

    QFrame* frameWidget = nullptr;
    QLabel* label = nullptr;
    QPushButton* pbClose = nullptr;
    QLineEdit* searchLineEdit = nullptr;
    QFrame* frame = nullptr;
    QToolButton* toolButtonCancel = nullptr;
    QToolButton* toolButtonOk = nullptr;
    AttendeeMyWidget* m_pAttendeeList = nullptr;
    QAction* m_pClearAction = nullptr;
    QPoint m_ptDrag;
};
