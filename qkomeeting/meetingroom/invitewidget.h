#pragma once
// Invitation panel with two tabs (company contacts, invite others) and a
// button that copies the invitation text. No window of the client opens it
// yet.

#include <QList>
#include <QString>
#include <QWidget>

class EnterpriseContact;
class QPushButton;

class InviteWidget final : public QWidget {
    Q_OBJECT
public:
    explicit InviteWidget(QWidget* parent = nullptr);

    void SetInviteText(const QString& text) { m_inviteText = text; }

    QPushButton* pushButtonCompanyContact = nullptr;
    QPushButton* pushButtonInviteOther = nullptr;
    QPushButton* pushButtonCopy = nullptr;
    QPushButton* pushButtonClose = nullptr;
    QWidget* tabIndicator = nullptr;
    QWidget* companyContactPanel = nullptr;
    QWidget* inviteOtherPanel = nullptr;

signals:
    // Part of the panel's interface; nothing in the panel raises them.
    void contactSelectCancel();
    void contactSelectFinished(QList<EnterpriseContact*>* list);
    void inviteMessageCopied();

public slots:
    void on_pushButtonCopy_clicked();
    void on_pushButtonClose_clicked() { close(); }
    void on_pushButtonCompanyContact_clicked() { ShowTab(true); }
    void on_pushButtonInviteOther_clicked() { ShowTab(false); }

private:
    void ShowTab(bool companyContacts);

    QString m_inviteText;
};
