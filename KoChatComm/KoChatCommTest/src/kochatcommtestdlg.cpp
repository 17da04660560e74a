#include "kochatcommtestdlg.h"

#include "kochatcommtestrecords.h"

#include "platform/folders.h"
#include "platform/process.h"

#include <QCloseEvent>
#include <QDebug>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSettings>

#include <thread>

namespace {

struct ControlTemplate {
    int id;
    const char* text;
    int x, y, width, height; // dialog units
};

// Dialog 102.
constexpr int kDialogWidth = 320;
constexpr int kDialogHeight = 200;
constexpr ControlTemplate kControls[] = {
    {CKoChatCommTestDlg::IdOk, "确定", 209, 179, 50, 14},
    {CKoChatCommTestDlg::IdCancel, "取消", 263, 179, 50, 14},
    {CKoChatCommTestDlg::IdStartMeeting, "发起会议", 7, 7, 77, 30},
    {CKoChatCommTestDlg::IdJoinMeeting, "点击公众号加入会议", 95, 7, 77, 30},
    {CKoChatCommTestDlg::IdStartProgram, "调起MeetingMGR", 97, 114, 77, 30},
};
// X11 has no system menu to extend: the about entry is a button (id 0x0010).
constexpr ControlTemplate kAboutButton = {0x0010, "关于 KoChatCommTest(&A)...", 7, 179, 110, 14};

// Dialog 100.
constexpr int kAboutWidth = 170;
constexpr int kAboutHeight = 62;

constexpr char kSettingKey[] = "MeetingManagerPath";

QPushButton* addButton(QDialog* dialog, const DialogUnits& units, const ControlTemplate& control)
{
    auto* button = new QPushButton(QString::fromUtf8(control.text), dialog);
    button->setObjectName(QStringLiteral("button%1").arg(control.id));
    button->setGeometry(units.rect(control.x, control.y, control.width, control.height));
    return button;
}

// The program folder's stand-in is the default; a setting may name another.
QString meetingProgramPath()
{
    const QString folder = QString::fromStdWString(platform::GetKnownFolderPath(platform::KnownFolder::RoamingAppData));
    QSettings settings(folder + QStringLiteral("/KoChatCommTest/KoChatCommTest.ini"), QSettings::IniFormat);
    const QString fallback = QString::fromStdWString(platform::ProgramFolder()) + QStringLiteral("/MeetingManager");
    return settings.value(QString::fromLatin1(kSettingKey), fallback).toString();
}

} // namespace

void MyMeetingCallback::OnMeetingMessage(std::string, std::string, std::string strThird)
{
    if (kochattest::WantsAnswer(strThird) && m_pDlg)
        m_pDlg->SendAnswerRecord();
}

DialogUnits::DialogUnits(const QFont& font)
{
    // The average width of the 52 Latin letters, rounded, and the height.
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    m_baseX = qMax(1, (letters / 26 + 1) / 2);
    m_baseY = qMax(1, metrics.height());
}

QRect DialogUnits::rect(int x, int y, int width, int height) const
{
    return QRect(x * m_baseX / 4, y * m_baseY / 8, width * m_baseX / 4, height * m_baseY / 8);
}

QFont CKoChatCommTestDlg::DialogFont()
{
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPointSize(9);
    return font;
}

QIcon CKoChatCommTestDlg::ProgramIcon()
{
    // Our own drawing: a blue tile with two speech bubbles.
    QIcon icon;
    for (int size : {16, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x1e, 0x6f, 0xd9));
        p.drawRoundedRect(QRectF(0, 0, size, size), size / 5.0, size / 5.0);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(size * 0.15, size * 0.2, size * 0.45, size * 0.35));
        p.drawEllipse(QRectF(size * 0.4, size * 0.45, size * 0.45, size * 0.35));
        icon.addPixmap(pixmap);
    }
    return icon;
}

CKoChatCommTestDlg::CKoChatCommTestDlg(KoChatCommEntry entry, QWidget* parent)
    : QDialog(parent), m_entry(entry), m_callback(this)
{
    setFont(DialogFont());
    const DialogUnits units(font());
    setFixedSize(units.rect(0, 0, kDialogWidth, kDialogHeight).size());
    setWindowTitle(QString());
    for (const ControlTemplate& control : kControls) {
        QPushButton* button = addButton(this, units, control);
        switch (control.id) {
        case IdOk:
            button->setDefault(true);
            connect(button, &QPushButton::clicked, this, &QDialog::accept);
            break;
        case IdCancel:
            connect(button, &QPushButton::clicked, this, &CKoChatCommTestDlg::OnCancel);
            break;
        case IdStartMeeting:
            connect(button, &QPushButton::clicked, this, &CKoChatCommTestDlg::OnBnClickedStartMeeting);
            break;
        case IdJoinMeeting:
            connect(button, &QPushButton::clicked, this, &CKoChatCommTestDlg::OnBnClickedJoinMeeting);
            break;
        case IdStartProgram:
            connect(button, &QPushButton::clicked, this, &CKoChatCommTestDlg::OnBnClickedStartProgram);
            break;
        default:
            break;
        }
    }
    connect(addButton(this, units, kAboutButton), &QPushButton::clicked, this, &CKoChatCommTestDlg::ShowAbout);
    OnInitDialog();
}

void CKoChatCommTestDlg::OnInitDialog()
{
    setWindowIcon(ProgramIcon());
    m_pKoChatComm = m_entry.getInstance();
    if (!m_pKoChatComm)
        return;
    m_pKoChatComm->Init("", "", kochattest::kTestUserId);
    m_pKoChatComm->SetMessageCallback(&m_callback);
}

void CKoChatCommTestDlg::ShowAbout()
{
    CAboutDlg about(this);
    about.exec();
}

void CKoChatCommTestDlg::SendAnswerRecord()
{
    if (m_pKoChatComm)
        m_pKoChatComm->SetMessageFromKoChat(kochattest::AnswerRecord());
}

void CKoChatCommTestDlg::OnBnClickedStartMeeting()
{
    if (m_pKoChatComm)
        m_pKoChatComm->SetMessageFromKoChat(kochattest::BuildStartRecord());
}

void CKoChatCommTestDlg::OnBnClickedJoinMeeting()
{
    if (m_pKoChatComm)
        m_pKoChatComm->SetMessageFromKoChat(kochattest::JoinRecord());
}

void CKoChatCommTestDlg::OnBnClickedStartProgram()
{
    const std::wstring path = meetingProgramPath().toStdWString();
    const std::wstring param = QStringLiteral("CKoChatComm::Init@@@%1").arg(QString::fromLatin1(kochattest::kTestUserId)).toStdWString();
    std::thread([path, param] {
        platform::ProcessOptions options;
        options.detached = true;
        const platform::Process process = platform::StartProcess(path, {param}, options);
        if (!process.valid())
            qDebug().noquote() << QStringLiteral("could not start %1, err:%2").arg(QString::fromStdWString(path)).arg(process.error());
    }).detach();
}

void CKoChatCommTestDlg::DestroyOnce()
{
    // The close box ends in reject() too; the bridge is let go of once.
    if (m_destroyed)
        return;
    m_destroyed = true;
    m_entry.destroyInstance(&m_pKoChatComm);
}

void CKoChatCommTestDlg::OnCancel()
{
    DestroyOnce();
    QDialog::reject();
}

void CKoChatCommTestDlg::reject()
{
    OnCancel(); // Escape ends as 取消 does
}

void CKoChatCommTestDlg::closeEvent(QCloseEvent* event)
{
    DestroyOnce();
    QDialog::closeEvent(event);
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setFont(CKoChatCommTestDlg::DialogFont());
    const DialogUnits units(font());
    setFixedSize(units.rect(0, 0, kAboutWidth, kAboutHeight).size());
    setWindowTitle(QStringLiteral("关于 KoChatCommTest"));
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("aboutIcon"));
    icon->setPixmap(CKoChatCommTestDlg::ProgramIcon().pixmap(32, 32));
    icon->setGeometry(units.rect(14, 14, 21, 20));
    auto* text = new QLabel(QStringLiteral("KoChatCommTest，版本 1.0"), this);
    text->setObjectName(QStringLiteral("aboutText"));
    text->setGeometry(units.rect(42, 14, 114, 8));
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("button1"));
    ok->setDefault(true);
    ok->setGeometry(units.rect(113, 41, 50, 14));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}
