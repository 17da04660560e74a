#pragma once
// A login page of the start-up window holding two forms at the same place,
// one shown at a time; closing either form (or the page) ends the client.

#include <QDialog>
#include <QFrame>

class LoginPageFrame : public QDialog {
    Q_OBJECT
public:
    // `name` is the page's object name (also used in its log lines).
    LoginPageFrame(const char* name, const QString& styleSheet, QWidget* parent);

protected:
    // A form asked to switch: from the first form to the second or back;
    // any other sender changes nothing.
    void Swap(QObject* sender, QWidget* first, QWidget* second);
    void CloseClient();
    void closeEvent(QCloseEvent* event) override;

    QFrame* centralFrame;

private:
    QByteArray m_name;
};
