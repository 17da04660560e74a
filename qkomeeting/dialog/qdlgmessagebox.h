#pragma once
// The least form of the shared in-meeting question box: one process-wide
// box, filled per question; its answer goes out through the hub's
// sigEndDlgMessage with the question's message id, never by blocking.

#include <QDialog>

class QLabel;
class QPushButton;

class QDlgMessageBox : public QDialog {
    Q_OBJECT

public:
    enum MsgBoxEnd { MsgBoxEnd_Accept = 0, MsgBoxEnd_Cancel = 1, MsgBoxEnd_Close = 2 };

    // The one box, made on the first call; every call rebinds the window it
    // centres over and its look.
    static QDlgMessageBox* GetInstance(QWidget* parent, bool dark);

    // Fills and shows the box raised, centred over its window; an empty
    // caption hides its button.
    void ShowMessageOverParent(QString message, QString okText, QString cancelText, int msgId, QString title);
    int GetMsgType() const { return m_iMsgType; }

private:
    QDlgMessageBox();
    void End(int endType);

    QLabel* m_title;
    QLabel* m_message;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    QPushButton* m_close;
    QWidget* m_pParentWidget = nullptr;
    int m_iMsgType = 0;
};
