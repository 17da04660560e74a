// The pop-up that assigns unassigned members to one discussion group: the
// painted member list with check boxes, a search field, "取消" and "确定".
#pragma once

#include "groupdiscussionrecords.h"

#include <QWidget>

class QAction;
class QFrame;
class QLineEdit;
class QPushButton;
class AssignMyWidget;

class GroupDiscussionAssign final : public QWidget {
    Q_OBJECT
public:
    explicit GroupDiscussionAssign(QWidget* parent);

    void SetAssignData(const QString& groupId, const QVector<DiscussMemberItem>& members);
    const QString& GroupId() const { return m_strGroupId; }
    AssignMyWidget* List() const { return m_list; }

    QFrame* frame;
    QLineEdit* lineEditSearch;
    QPushButton* pbCancel;
    QPushButton* pbOK;

public slots:
    void on_pbOK_clicked();
    void on_pbCancel_clicked();
    void UpdateBtnState();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AssignMyWidget* m_list = nullptr;
    QString m_strGroupId;
    QAction* m_clear = nullptr;
};
