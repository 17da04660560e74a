#pragma once
// The client's in-meeting question box: one process-wide box, filled again
// for every question. The answer goes out later, never by blocking, through
// the hub's sigEndDlgMessage(end type, message id).

#include "qdlgmessageboxids.h"

#include <KoMTGSignalV103/IMTGSignal.h>

#include <QDialog>
#include <QPoint>
#include <QPointer>

class QFrame;
class QLabel;
class QPushButton;

class QDlgMessageBox : public QDialog {
    Q_OBJECT

public:
    enum MsgBoxEnd { MsgBoxEnd_Accept = 0, MsgBoxEnd_Cancel = 1, MsgBoxEnd_Close = 2 };

    // The one box, made on the first call; every call rebinds the window it
    // centres over and its look.
    static QDlgMessageBox* GetInstance(QWidget* parent, bool bSkinStyle);
    // The same box as it stands, neither rebound nor restyled (to look at
    // the question it shows).
    static QDlgMessageBox* Shared();
    // The second and third process-wide boxes (dark style), so that up to
    // three questions can be open at once.
    static QDlgMessageBox* GetCaptureMsgBox(QWidget* parent);
    static QDlgMessageBox* GetGlobalMsgBox(QWidget* parent);

    explicit QDlgMessageBox(QWidget* parent = nullptr);
    ~QDlgMessageBox() override;

    void ShowMessage(QString message, QString okText, QString cancelText, int msgId, QString title);
    // Fills and shows the box without activating or moving it.
    void SetMessage(QString message, int msgId, QString okText, QString cancelText, QString title);
    void ShowMessageOverParent(QString message, QString okText, QString cancelText, int msgId, QString title);
    void ShowTip(QString message, int msgId, QString okText);
    void ShowSingleButtonMessage(QString message, QString okText, int msgId, QString title);
    void InitStyle(bool bSkinStyle);
    void LayoutButtons();
    void CenterOnParent();

    int GetMsgType() const { return m_iMsgType; }
    // The participant record the question acts on, kept by the caller; never
    // read or freed here. Null when there is none.
    void SetUserData(CCustomerInfo* data) { m_pUserData = data; }
    CCustomerInfo* GetUserData() const { return m_pUserData; }
    // The id of the request the question answers.
    void SetRequestID(const QString& requestId) { m_qstrRequestID = requestId; }
    QString GetRequestID() const { return m_qstrRequestID; }
    // The participant a question about opening a device is about.
    void SetCustomerInfo(const CCustomerInfo& info) { m_customerInfo = info; }
    CCustomerInfo GetCustomerInfo() const { return m_customerInfo; }

public slots:
    void showNormal();
    void on_pushButtonOK_clicked();
    void on_pushButtonCancel_clicked();
    void on_pushButtonClose_clicked();
    void onClickMacBtn(int iBtnType, QPushButton* pMacBtn);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // A process-wide box bound to the window it centres over and its look.
    static QDlgMessageBox* Rebind(QDlgMessageBox* box, QWidget* parent, bool bSkinStyle);
    void BuildForm();
    void End(int endType);
    void MoveToScreenCentre();
    void MoveOverParent();

    QFrame* m_frame = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_message = nullptr;
    QLabel* m_icon = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_close = nullptr;
    QPointer<QWidget> m_pParentWidget;
    int m_iMsgType = 0;
    CCustomerInfo* m_pUserData = nullptr;
    QString m_qstrRequestID;
    QPoint m_ptPress;
    CCustomerInfo m_customerInfo;
};
