#pragma once

#include "KoChatComm/ikochatcomm.h"

#include <QDialog>
#include <QFont>
#include <QIcon>
#include <QRect>

#include <string>

class CKoChatCommTestDlg;

// Answers a reply whose third field holds "10000" with the answer record.
// Runs on the bridge's listener thread.
class MyMeetingCallback final : public IKoMeetingCallback {
public:
    explicit MyMeetingCallback(CKoChatCommTestDlg* pDlg) : m_pDlg(pDlg) {}
    void OnMeetingMessage(std::string strFirst, std::string strSecond, std::string strThird) override;

private:
    CKoChatCommTestDlg* const m_pDlg;
};

// Where the dialog gets the bridge from: the library's exports by default.
struct KoChatCommEntry {
    IKoChatComm* (*getInstance)() = &GetIKoChatCommInstance;
    void (*destroyInstance)(IKoChatComm**) = &DestroyIKoChatCommInstance;
};

// Dialog units of the dialog font into pixels, as dialog templates are laid out.
class DialogUnits final {
public:
    explicit DialogUnits(const QFont& font);
    QRect rect(int x, int y, int width, int height) const;

private:
    int m_baseX = 1; // average character width, px
    int m_baseY = 1; // character height, px
};

// The test program's main dialog (320 by 200 dialog units): it starts the
// bridge for the test user, sends fixed records at the press of a button and
// can start the meeting program directly.
class CKoChatCommTestDlg final : public QDialog {
    Q_OBJECT
public:
    enum ControlId { IdOk = 1, IdCancel = 2, IdStartMeeting = 1000, IdJoinMeeting = 1001, IdStartProgram = 1002 };

    explicit CKoChatCommTestDlg(KoChatCommEntry entry = {}, QWidget* parent = nullptr);

    // The dialog font: a CJK face at 9 points.
    static QFont DialogFont();
    static QIcon ProgramIcon();

    void SendAnswerRecord();
    void ShowAbout();

public slots:
    void reject() override; // 取消, Escape and the close box

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void OnInitDialog();
    void OnBnClickedStartMeeting();
    void OnBnClickedJoinMeeting();
    void OnBnClickedStartProgram();
    void OnCancel();
    void DestroyOnce();

    const KoChatCommEntry m_entry;
    IKoChatComm* m_pKoChatComm = nullptr;
    MyMeetingCallback m_callback;
    bool m_destroyed = false;
};

// The about box: icon, program name and version, 确定.
class CAboutDlg final : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};
