#pragma once
// The about page (product, version, the manual version check, the two
// agreements) and the page shown in its place while a newer version is
// known. A manual check is marked in VelmoraAppManager::s_bUpgradeCheckByHand
// until its outcome has been handled.

#include <QDialog>
#include <QFrame>
#include <QUrl>

class QLabel;
class QPushButton;
class QTextEdit;

// The agreement pages of the maker's help site.
QUrl ServiceAgreementUrl();
QUrl PrivacyPolicyUrl();
// Starts a check by hand; false for the chat-application variants, which never check.
bool StartManualUpgradeCheck();

class MainUISettingAboutFrm : public QFrame {
    Q_OBJECT
public:
    explicit MainUISettingAboutFrm(QWidget* parent = nullptr);
    ~MainUISettingAboutFrm() override;

    QLabel* labelKolo = nullptr;
    QLabel* label_version = nullptr;
    QLabel* label_icon = nullptr;
    QPushButton* updatePushButton = nullptr;
    QPushButton* FuWuXieYi_pushButton = nullptr;
    QPushButton* YinSiZhegnCe_pushButton = nullptr;

signals:
    void showGrayWindow();
    void hideGrayWindow();

public slots:
    void on_updatePushButton_clicked();
    void on_FuWuXieYi_pushButton_clicked();
    void on_YinSiZhegnCe_pushButton_clicked();
    void slotNoUpdate();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_parent;
};

class MainUISettingAbout2Wgt : public QDialog {
    Q_OBJECT
public:
    explicit MainUISettingAbout2Wgt(QWidget* parent = nullptr);
    ~MainUISettingAbout2Wgt() override;

    QTextEdit* textEditUpdateInfo = nullptr;
    QPushButton* pbUpgrade = nullptr;
    QPushButton* pbServiceAgreement = nullptr;
    QPushButton* pbPrivatePolicy = nullptr;

signals:
    void showGrayWindow();
    void hideGrayWindow();

public slots:
    void on_pbUpgrade_clicked();
    void on_pbServiceAgreement_clicked();
    void on_pbPrivatePolicy_clicked();
    void slotUpdateInfo(QString qstrLastVer, QString qstrVerDesc);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* m_parent;
    QFrame* frmFrame = nullptr;
    QLabel* lblImage = nullptr;
    QLabel* lblProduct = nullptr;
    QLabel* lblNewVersion = nullptr;
};
