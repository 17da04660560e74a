#pragma once
// The enterprise address book window: a title bar with a close button over
// the contact picker, whose answer it passes on. It never hides itself:
// the window that shows it decides.

#include <QDialog>
#include <QList>
#include <QPoint>

class ContactList;
class EnterpriseContact;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace Ui {
class MainUIContactListFrm;
}

class MainUIContactListFrm : public QDialog {
    Q_OBJECT
public:
    explicit MainUIContactListFrm(QWidget* parent = nullptr);
    ~MainUIContactListFrm() override;

    // Reloads the picker from the hub's contact list.
    void RefreshContactList();
    ContactList* contactList() const { return m_pContactList; }

signals:
    void contactSelectFinished(QList<EnterpriseContact*>* list);
    void contactSelectCancel();

public slots:
    void on_ContactPushButtonOK(QList<EnterpriseContact*>* list);
    void on_ContactPushButtonCancel();
    void onAddOneContact(EnterpriseContact* pEC);
    void onClickMacBtn(int iBtnType, QPushButton* pMacBtn);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Ui::MainUIContactListFrm* ui;
    ContactList* m_pContactList = nullptr;
    QWidget* m_pTitleBar = nullptr;
    QLabel* m_pTitle = nullptr;
    QPushButton* m_pCloseButton = nullptr;
    QVBoxLayout* m_pLayout = nullptr;
    QPoint m_ptLast;
};
