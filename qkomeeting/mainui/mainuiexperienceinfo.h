#pragma once
// After a meeting: the rating window (good 0, needs improvement 1) and the
// detail form where audio-and-video or sharing problems are picked from the
// server's issue groups and described; both reach the report queue through
// their creator (good) or directly (the detail form).

#include <QPoint>
#include <QWidget>

class MainUiSettingFeedbackList;
class QPushButton;
class QTextEdit;

class MainUIMeetingExperience : public QWidget {
    Q_OBJECT
public:
    explicit MainUIMeetingExperience(QWidget* parent = nullptr);
    ~MainUIMeetingExperience() override;

    QPushButton* pushButtonGood = nullptr;
    QPushButton* pushButtonBad = nullptr;
    QPushButton* pushButtonClose = nullptr;

signals:
    void feedbackBtnClicked(int value);

public slots:
    void on_pushButtonGood_clicked();
    void on_pushButtonBad_clicked();
    void on_pushButtonClose_clicked();
    void onClickMacBtn(int iBtnType, QPushButton* pMacBtn);

protected:
    bool eventFilter(QObject* obj, QEvent* event) override;
};

class MainUIExperienceInfo : public QWidget {
    Q_OBJECT
public:
    explicit MainUIExperienceInfo(QWidget* parent = nullptr);
    ~MainUIExperienceInfo() override;

    void refreshFeedbackInfo();

    QPushButton* pushButtonAudioVideo = nullptr;
    QPushButton* pushButtonShareText = nullptr;
    MainUiSettingFeedbackList* widgetVideoFeedbackList = nullptr;
    MainUiSettingFeedbackList* widgetShareFeedbackList = nullptr;
    QTextEdit* textEdit = nullptr;
    QPushButton* pushButtonCommit = nullptr;
    QPushButton* pushButtonClose = nullptr;

public slots:
    void on_pushButtonClose_clicked();
    void on_pushButtonCommit_clicked();
    void on_textEdit_textChanged();
    void onClickMacBtn(int iBtnType, QPushButton* pMacBtn);
    void on_pushButtonAudioVideo_clicked();
    void on_pushButtonShareText_clicked();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* obj, QEvent* event) override;
};
