#pragma once
// The feedback page: issue types picked from the server's list and a
// description of at most 200 characters go to the report queue as a
// problem report. A report the queue could not take keeps what the user
// entered for another try.

#include <QWidget>

class MainUiSettingFeedbackList;
class QPushButton;
class QTextEdit;

class MainUISettingFeedbackWgt : public QWidget {
    Q_OBJECT
public:
    explicit MainUISettingFeedbackWgt(QWidget* parent = nullptr);
    ~MainUISettingFeedbackWgt() override;

    void clearEditFocus();
    void clearEditText();

    MainUiSettingFeedbackList* widgetFeedbackList = nullptr;
    QTextEdit* textEdit = nullptr;
    QPushButton* pushButtonCommit = nullptr;

public slots:
    void on_pushButtonCommit_clicked();
    void on_textEdit_textChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* frameFeedback = nullptr;
    QWidget* labelQuestion = nullptr;
};
