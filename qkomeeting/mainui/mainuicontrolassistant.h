#pragma once
// The home page's control-assistant entry: a picture, a sentence and a
// button that opens the assistant's web page, signed in with the session's
// token, in the system's browser.

#include <QUrl>
#include <QWidget>

class MainUiControlAssistantTip;
class QLabel;
class QPushButton;

class MainUiControlAssistant : public QWidget {
    Q_OBJECT
public:
    explicit MainUiControlAssistant(QWidget* parent = nullptr);

    // The address to open for `address` and `token`; empty when the
    // address is not https (or http on this machine).
    static QUrl AssistantUrl(const QString& address, const std::string& token);

public slots:
    void on_pushButtonControlAssistant_clicked();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* labelCtrlInfo;
    QPushButton* pushButtonControlAssistant;
    QLabel* labelCtrl;
    MainUiControlAssistantTip* widgetAssistInfo;
};
