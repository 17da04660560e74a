#pragma once
// The meeting room's caption switch and its two languages. It recognises
// nothing itself: the choices become hub signals the client's worker
// carries out, and the server's answer about the caption right turns the
// captions on or the switch off again.

#include <QDialog>
#include <QPoint>

class MeetingRoomCombox;
class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;

class MeetingMoreSettingsSubtitleSettingDlg : public QDialog {
    Q_OBJECT
public:
    explicit MeetingMoreSettingsSubtitleSettingDlg(QWidget* parent = nullptr);

    // Asks for recognition with the dialog's languages; -1 takes the
    // speaking box's language.
    void InitSpeechRecognize(int iSourceType);
    void StopSpeechRecognize();
    // Unchecks the switch without running its handler.
    void ResetSwitcher();
    void InitLanguageBoxes();
    // "zh" for a Chinese default locale, else "en".
    static QString GetSystemLanguage();
    int SystemLanguage() const { return m_iSystemLanguage; }

    QFrame* frmFrame = nullptr;
    QLabel* lblSubtitle = nullptr;
    QPushButton* pbClose = nullptr;
    QCheckBox* ckxSwitcher = nullptr;
    MeetingRoomCombox* cbxCurrentLanguage = nullptr;
    MeetingRoomCombox* cbxDisplayLanguage = nullptr;

signals:
    void mouseButtonMove(QPoint pos);
    void signalMainWindowMove();
    void ShowSubtitle(bool bShow);
    void signalOpenRecognition(int curLang, int subtitleLang);

public slots:
    void on_pbClose_clicked();
    void on_ckxSwitcher_clicked(bool checked);
    void on_cbxCurrentLanguage_currentIndexChanged(int index);
    void on_cbxDisplayLanguage_currentIndexChanged(int index);
    void onClickMacBtn(int iBtnType, QPushButton* pMacBtn);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildForm();
    void FillLanguageBox(MeetingRoomCombox* box);
    void EmitChangeLanguage(int local);
    void OnNoSubtitleRight();
    void OnYesSubtitleRight();

    bool m_bPressed = false;
    QPoint m_ptDragOffset;
    int m_iSystemLanguage = 0;
};
