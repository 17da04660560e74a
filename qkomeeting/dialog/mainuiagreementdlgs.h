#pragma once
// Two agreement dialogs with agree and disagree answers. No window of the
// client opens them (the documents open in the browser); they keep the
// answers' contract: agree accepts, disagree rejects, both close.

#include <QDialog>
#include <QPoint>

class QPushButton;

class AgreementDlgBase : public QDialog {
    Q_OBJECT
public:
    AgreementDlgBase(QWidget* parent, const QString& title);

    QPushButton* pbAgree = nullptr;
    QPushButton* pbNotAgree = nullptr;
    QPushButton* pbClose = nullptr;

signals:
    void mouseButtonMove(QPoint pos);
    void signalMainWindowMove();

public slots:
    virtual void on_pbAgree_clicked() = 0;
    virtual void on_pbNotAgree_clicked() = 0;
    void on_pbClose_clicked();
    void onClickMacBtn(int iBtnType, QPushButton* pMacBtn);
};

class MainUIServiceAgreementDlg : public AgreementDlgBase {
    Q_OBJECT
public:
    explicit MainUIServiceAgreementDlg(QWidget* parent = nullptr);

public slots:
    void on_pbAgree_clicked() override;
    void on_pbNotAgree_clicked() override;
};

class MainUIPrivacyPolicyDlg : public AgreementDlgBase {
    Q_OBJECT
public:
    explicit MainUIPrivacyPolicyDlg(QWidget* parent = nullptr);

public slots:
    void on_pbAgree_clicked() override;
    void on_pbNotAgree_clicked() override;
};
