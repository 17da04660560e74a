/*
 * Shows an invitation in the screen corner and closes it by itself. The constructor places the
 * window, adds the avatar and starts a timer that drives myStay(). Closing deletes the object, so
 * it has to be created with new and its pointer must not be used afterwards.
 */
#include "mainui_invitationdlg.h"

#include "commonresources.h"
#include "contactwgt.h"
#include "ui_mainui_invitationdlg.h"

#include <komeetingdll/cglobal.h>

#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QTimer>

namespace {
constexpr int kWidth = 360;     // px
constexpr int kHeight = 180;    // px
constexpr int kStayTicks = 5;   // one tick a second
constexpr int kTickMs = 1000;
} // namespace

// The task bar height is the difference of the two heights. A 1920 x 1080 screen with 1040
// available gives 40, so the corner is (1920 - 360, 1080 - 40 - 180) = (1560, 860).
QPoint mainui_invitationdlg::CornerPosition(const QRect& firstScreen, const QRect& available)
{
    const int taskBar = firstScreen.height() - available.height();
    return QPoint(firstScreen.width() - kWidth, firstScreen.height() - taskBar - kHeight);
}

mainui_invitationdlg::mainui_invitationdlg(QWidget* parent, QString inviter, QString name)
    : QDialog(parent)
    , ui(new Ui::mainui_invitationdlg)
{
    InitCommonResources();
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // Shown without an owner that keeps it: it goes when it closes.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(CGlobal::Instance().GetAppName());
    setWindowIcon(QIcon(QStringLiteral(":/QKoMeeting.ico")));

    const QList<QScreen*> screens = QGuiApplication::screens();
    const QScreen* primary = QGuiApplication::primaryScreen();
    // Without any screen the position is left alone.
    if (!screens.isEmpty() && primary)
        move(CornerPosition(screens.first()->geometry(), primary->availableVirtualGeometry()));

    m_pAvatar = new ContactWgt(48, 1, inviter, this, 0);
    m_pAvatar->move(20, 20);
    m_pAvatar->show();
    ui->nameLabel->setText(name);

    m_pTimer = new QTimer(this);
    m_pTimer->setInterval(kTickMs);
    connect(m_pTimer, &QTimer::timeout, this, &mainui_invitationdlg::myStay);
    m_pTimer->start();
}

mainui_invitationdlg::~mainui_invitationdlg()
{
    delete ui;
}

void mainui_invitationdlg::on_refuseButton_clicked()
{
    close();
}

void mainui_invitationdlg::on_joinButton_clicked()
{
    close();
}

// Ticks one to four only count; the fifth stops the timer and closes, about five seconds after
// construction.
void mainui_invitationdlg::myStay()
{
    if (++m_iTicks < kStayTicks)
        return;
    m_pTimer->stop();
    m_iTicks = 0;
    close();
}
