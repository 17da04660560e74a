/*
 * Builds a small frameless settings window and turns clicks on its switch and changes in its two
 * combo boxes into signals on QGlobalData. Turning captions on takes two steps: the switch handler
 * first sends the chosen languages, and only when SDKSignal reports the right does
 * OnYesSubtitleRight send the open signal. A report of no right sends the off signal and unchecks
 * the switch. The state at start comes from CGlobal, whose m_bOpenSubtitles also decides whether a
 * language change is sent at once.
 */
#include "meetingmoresettingssubtitlesettingdlg.h"

#include "common/utility.h"
#include "dlgtormsgbox.h"
#include "meetingroomcombox.h"
#include "meetingsettingsresources.h"
#include "qdlgmessagebox.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "roomformhelpers.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sdksignal.h>

#include <QCheckBox>
#include <QDebug>
#include <QFrame>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

QLabel* RowLabel(QWidget* parent, const char* name, const QString& text, const QRect& geometry)
{
    auto* label = MakeNamedChild<QLabel>(parent, name, geometry);
    label->setText(text);
    return label;
}


} // namespace

MeetingMoreSettingsSubtitleSettingDlg::MeetingMoreSettingsSubtitleSettingDlg(QWidget* parent) : QDialog(parent)
{
    InitMeetingSettingsResources();
    m_bPressed = false;
    BuildForm();
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    SetThemeStyleSheet(this, QStringLiteral(":/qss/meetingmoresettingssubtitlesettingdlg.qss"));
    {
        // BuildForm has already connected the on_... slots, so filling the boxes here would run
        // them. With captions already on, that would send language changes nobody chose. The
        // blockers end with this scope.
        const QSignalBlocker blockSwitch(ckxSwitcher);
        const QSignalBlocker blockCurrent(cbxCurrentLanguage);
        const QSignalBlocker blockDisplay(cbxDisplayLanguage);
        InitLanguageBoxes();
    }
    QGlobalFunc::AddShadowFrame(this, frmFrame, 8, false, false);

    connect(SDKSignal::GetInstance(), &SDKSignal::sigCustomerNoSubtitleRight, this,
            &MeetingMoreSettingsSubtitleSettingDlg::OnNoSubtitleRight);
    connect(SDKSignal::GetInstance(), &SDKSignal::sigCustomerYesSubtitleRight, this,
            &MeetingMoreSettingsSubtitleSettingDlg::OnYesSubtitleRight);
    connect(QGlobalData::Instance(), &QGlobalData::sigShowMainWidget, this, &QWidget::close);
}

void MeetingMoreSettingsSubtitleSettingDlg::BuildForm()
{
    setObjectName(QStringLiteral("MeetingMoreSettingsSubtitleSettingDlg"));
    setWindowTitle(QStringLiteral("Dialog"));
    resize(400, 231);
    frmFrame = MakeNamedChild<QFrame>(this, "frmFrame", QRect(0, 0, 400, 231));
    frmFrame->setFrameShape(QFrame::StyledPanel);
    frmFrame->setAutoFillBackground(true);
    lblSubtitle = RowLabel(frmFrame, "lblSubtitle", tr("字幕设置"), QRect(16, 16, 341, 22));
    pbClose = MakeNamedChild<QPushButton>(frmFrame, "pbClose", QRect(364, 16, 20, 20));
    pbClose->setFlat(true);
    pbClose->setIcon(QIcon(QStringLiteral(":/Image/login/guanbi copy 2_2x.svg")));
    RowLabel(frmFrame, "lblSwitcher", tr("开启字幕"), QRect(16, 62, 311, 20));
    ckxSwitcher = MakeNamedChild<QCheckBox>(frmFrame, "ckxSwitcher", QRect(332, 60, 48, 24));
    ckxSwitcher->setText(QStringLiteral("CheckBox"));
    RowLabel(frmFrame, "lblCurrentLanguage", tr("说话时使用的语言："), QRect(16, 120, 231, 20));
    cbxCurrentLanguage = MakeNamedChild<MeetingRoomCombox>(frmFrame, "cbxCurrentLanguage", QRect(250, 115, 130, 34));
    RowLabel(frmFrame, "lblDisplayLanguage", tr("字幕显示语言："), QRect(16, 166, 231, 20));
    cbxDisplayLanguage = MakeNamedChild<MeetingRoomCombox>(frmFrame, "cbxDisplayLanguage", QRect(250, 160, 130, 34));
    cbxCurrentLanguage->SetPopupParent(this);
    cbxDisplayLanguage->SetPopupParent(this);
    // Connects the on_<object name>_<signal> slots, so it must come after the children exist with
    // their names. Renaming a child or a slot breaks the connection without a compile error.
    QMetaObject::connectSlotsByName(this);
}

QString MeetingMoreSettingsSubtitleSettingDlg::GetSystemLanguage()
{
    return QLocale().language() == QLocale::Chinese ? QStringLiteral("zh") : QStringLiteral("en");
}

void MeetingMoreSettingsSubtitleSettingDlg::FillLanguageBox(MeetingRoomCombox* box)
{
    box->ClearItems();
    // This entry carries the same data as one of the two below. On an English system the data are
    // 1, 0, 1, so findData(1) gives index 0, the system entry; on a Chinese system they are 0, 0,
    // 1 and it gives 2.
    box->AddItem(tr("系统语言"), m_iSystemLanguage);
    box->AddItem(tr("中文"), 0);
    box->AddItem(tr("英文"), 1);
    GiveSettingsPopupView(box);
}

// Only the constructor blocks signals around this call. Called from elsewhere while captions are
// on, the index changes reach the slots and send language changes.
void MeetingMoreSettingsSubtitleSettingDlg::InitLanguageBoxes()
{
    CGlobal& g = CGlobal::Instance();
    ckxSwitcher->setChecked(g.m_bOpenSubtitles);
    const QString system = GetSystemLanguage();
    // Must be set before FillLanguageBox, which stores it as the data of the system entry.
    m_iSystemLanguage = system.contains(QLatin1String("zh")) || system.contains(QLatin1String("CN")) ? 0 : 1;
    FillLanguageBox(cbxCurrentLanguage);
    // 0 is also the state a left meeting resets to: the system's language.
    // Another language shows the entry that carries it (an index equal to
    // the language would show "中文" for English).
    const int source = g.m_iLocalLanguage;
    const int sourceIndex = source == 0 ? 0 : cbxCurrentLanguage->findData(source);
    // findData gives -1 for a language no entry carries; the system entry is shown then.
    cbxCurrentLanguage->setCurrentIndex(sourceIndex < 0 ? 0 : sourceIndex);
    FillLanguageBox(cbxDisplayLanguage);
    // No stored display language is read, so this box goes back to the system entry on each call.
    cbxDisplayLanguage->setCurrentIndex(0);
}

// The display language is taken from its box, while the spoken one is passed in because
// InitSpeechRecognize may replace it.
void MeetingMoreSettingsSubtitleSettingDlg::EmitChangeLanguage(int local)
{
    emit QGlobalData::Instance()->sigSubtitleChangeLanguage(local, cbxDisplayLanguage->currentData().toInt());
}

// Runs on a user's click, since setChecked does not emit clicked, and by a direct call from
// OnNoSubtitleRight. Switching on sends only the languages here; the open signal waits for
// OnYesSubtitleRight.
void MeetingMoreSettingsSubtitleSettingDlg::on_ckxSwitcher_clicked(bool checked)
{
    qDebug() << "on_ckxSwitcher_clicked, bChecked:" << checked;
    if (!checked) {
        emit QGlobalData::Instance()->sigSubtitleOpenSubtitle(false);
        return;
    }
    if (CKoSignalHelper::GetInstance().GetRightSubtitle()) {
        EmitChangeLanguage(cbxCurrentLanguage->currentData().toInt());
        return;
    }
    ckxSwitcher->setChecked(false);
    QDlgMessageBox* box = QDlgMessageBox::GetInstance(this, true);
    box->ShowMessage(tr("您未开通此服务或此服务已到期"), tr("确定"), QString(), 3, tr("提示"));
}

void MeetingMoreSettingsSubtitleSettingDlg::OnYesSubtitleRight()
{
    // The answer can arrive after the user has switched off again; it is then ignored.
    if (ckxSwitcher->isChecked())
        emit QGlobalData::Instance()->sigSubtitleOpenSubtitle(true);
}

void MeetingMoreSettingsSubtitleSettingDlg::OnNoSubtitleRight()
{
    // While the dialog is hidden the answer shows no message and leaves the switch as it is.
    if (!isVisible())
        return;
    DlgTORMsgBox::ShowSingleMsgBox(tr("提示"), tr("您未开通此服务或此服务已到期"), nullptr, true, tr("我知道了"),
                                   QString());
    // setChecked alone would not run the handler, so it is called by hand to send the off signal.
    on_ckxSwitcher_clicked(false);
    ckxSwitcher->setChecked(false);
}

void MeetingMoreSettingsSubtitleSettingDlg::on_cbxCurrentLanguage_currentIndexChanged(int index)
{
    qDebug() << "on_cbxCurrentLanguage_currentIndexChanged, index:" << index;
    // With captions off the choice just stays in the box; on_ckxSwitcher_clicked reads it when
    // they are switched on.
    if (CGlobal::Instance().m_bOpenSubtitles)
        EmitChangeLanguage(cbxCurrentLanguage->currentData().toInt());
}

void MeetingMoreSettingsSubtitleSettingDlg::on_cbxDisplayLanguage_currentIndexChanged(int index)
{
    qDebug() << "on_cbxDisplayLanguage_currentIndexChanged, index:" << index;
    if (CGlobal::Instance().m_bOpenSubtitles)
        EmitChangeLanguage(cbxCurrentLanguage->currentData().toInt());
}

void MeetingMoreSettingsSubtitleSettingDlg::InitSpeechRecognize(int iSourceType)
{
    qDebug() << "InitSpeechRecognize, iSourceType:" << iSourceType;
    // A value other than -1 replaces the spoken language for this request only; the box keeps its
    // selection.
    EmitChangeLanguage(iSourceType == -1 ? cbxCurrentLanguage->currentData().toInt() : iSourceType);
}

void MeetingMoreSettingsSubtitleSettingDlg::StopSpeechRecognize()
{
    // Stops recognition only: the switch stays checked and no off signal for the captions is sent.
    emit QGlobalData::Instance()->sigSubtitleStartRecognition(false);
}

void MeetingMoreSettingsSubtitleSettingDlg::ResetSwitcher()
{
    const QSignalBlocker block(ckxSwitcher);
    ckxSwitcher->setChecked(false);
}

void MeetingMoreSettingsSubtitleSettingDlg::on_pbClose_clicked()
{
    close();
}

void MeetingMoreSettingsSubtitleSettingDlg::onClickMacBtn(int iBtnType, QPushButton*)
{
    if (iBtnType == 0)
        close();
}

void MeetingMoreSettingsSubtitleSettingDlg::mousePressEvent(QMouseEvent* event)
{
    BeginBodyDrag(this, event, m_bPressed, m_ptDragOffset);
    QDialog::mousePressEvent(event);
}

void MeetingMoreSettingsSubtitleSettingDlg::mouseMoveEvent(QMouseEvent* event)
{
    // BeginBodyDrag and this call share m_bPressed and m_ptDragOffset. The move signals go out
    // only when it returns true.
    if (ContinueBodyDrag(this, event, m_bPressed, m_ptDragOffset)) {
        emit mouseButtonMove(pos());
        emit signalMainWindowMove();
    }
    QDialog::mouseMoveEvent(event);
}

void MeetingMoreSettingsSubtitleSettingDlg::showEvent(QShowEvent* event)
{
    emit QGlobalData::Instance()->sigWBDialogShow(this, true);
    QGlobalFunc::MoveToAppCenter(this);
    QDialog::showEvent(event);
}
