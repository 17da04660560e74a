/*
 * Runs one local screen recording from a small floating bar. Play checks the free space, picks the
 * file and starts the engine; the pause button then toggles between PauseRecord and ResumeRecord,
 * and EndNow is the common way out for the end button, StopRecord and FinishRecord. The clock is
 * not counted up: each timer tick subtracts m_u64Start from the current tick count, and a resume
 * moves m_u64Start forward to leave the pause out. The mouse handlers drag the bar within the
 * screen it was pressed on and pull it back inside on release.
 */
#include "recordfloatbar.h"

#include "qdlgmessagebox.h"
#include "qglobalfunc.h"
#include "toast.h"
#include "meetingroom/roomcontrolsresources.h"
#include "meetingroom/roomformhelpers.h"
#include "common/utility.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <platform/time.h>

#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QDesktopWidget>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStorageInfo>
#include <QTime>
#include <QTimer>

QString g_strLocalRecordDir;

namespace {
// The release handler subtracts this margin, so the visible frame and not the transparent border
// is what meets the screen edge.
constexpr int kShadow = 16; // px of transparent margin on each side

template <typename T>
T* Make(QWidget* parent, const char* name, const QRect& geometry)
{
    T* w = MakeNamedChild<T>(parent, name, geometry);
    w->setFixedSize(geometry.size());
    return w;
}
} // namespace

RecordFloatBar::RecordFloatBar(QWidget* parent)
    : QWidget(parent)
{
    InitRoomControlsResources();
    setObjectName(QStringLiteral("RecordFloatBar"));
    setFixedSize(168, 32);
    recordframe = Make<QFrame>(this, "recordframe", QRect(0, 0, 168, 32));
    recordframe->setFrameShape(QFrame::StyledPanel);
    recordframe->setFrameShadow(QFrame::Raised);
    recordImage = Make<QLabel>(recordframe, "recordImage", QRect(12, 8, 16, 16));
    recordImage->setScaledContents(true);
    timelabel = Make<QLabel>(recordframe, "timelabel", QRect(36, 6, 58, 20));
    pausestartButton = Make<QPushButton>(recordframe, "pausestartButton", QRect(108, 8, 16, 16));
    endButton = Make<QPushButton>(recordframe, "endButton", QRect(142, 8, 16, 16));
    // Connects on_endButton_clicked and on_pausestartButton_clicked by matching the children's
    // object names. It must run after the buttons exist, and renaming a button or its slot
    // silently cuts the link; an explicit connect besides this one would call the slot twice.
    QMetaObject::connectSlotsByName(this);

    // Qt::Tool makes the bar a window of its own although it has a parent, so its position and the
    // drag arithmetic are in screen coordinates.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    SetThemeStyleSheet(this, QStringLiteral(":/qss/RecordFloatBar.qss"));
    m_pTimer = new QTimer(this);
    connect(m_pTimer, &QTimer::timeout, this, &RecordFloatBar::updateDisplay);
    QGlobalFunc::AddShadowFrame(this, recordframe, 5, IsNewSkin(), false);
    if (IsNewSkin()) {
        recordImage->setStyleSheet(QStringLiteral("image: url(:/Image/skin2/video/luzhi.svg);"));
        pausestartButton->setStyleSheet(QStringLiteral("image: url(:/Image/skin2/video/pauserecord.svg);border:noe;"));
        endButton->setStyleSheet(QStringLiteral("image: url(:/Image/skin2/video/tingzhi.svg);border:noe;"));
    }
}

QString RecordFloatBar::RecordFileName(int year, int month, int day, int hour, int minute, int second)
{
    // The month and all later fields are padded to two digits, so names sort by time: 7 March
    // 2024, 09:05:02 gives "/20240307090502.mp4".
    return QString::asprintf("/%d%02d%02d%02d%02d%02d.mp4", year, month, day, hour, minute, second);
}

// Returns without recording when the bar has no parent or the disk is too full; in both cases the
// timer, the engine and g_strLocalRecordDir are left untouched.
void RecordFloatBar::Play()
{
    timelabel->setText(QStringLiteral("00:00:00"));
    CKoRTCHelper::GetInstance().WriteLog("RecordFloatBar: the user clicked record");
    if (!parentWidget())
        return;
    CGlobal& global = CGlobal::Instance();
    m_qstrRecordDir = global.GetStoreDirectory();
    // Whole MiB, rounded down: 1,572,864 free bytes count as 1. The store directory itself is
    // measured, before "/video" is added to it.
    const int freeMiB = int(QStorageInfo(m_qstrRecordDir).bytesAvailable() / 1024 / 1024);
    if (!HasRoomForRecording(freeMiB, global.GetStoreMinFreeSpace())) {
        QDlgMessageBox::GetInstance(this, true)
            ->ShowMessageOverParent(QStringLiteral("存储空间已满，请删除其他文件后再试。"), QStringLiteral("确定"),
                                    QString(), 2, QStringLiteral("提示"));
        close();
        return;
    }
    timelabel->setText(QStringLiteral("00:00:00"));
    m_u64Start = GetTickCount64();
    m_bRunning = true;
    m_pTimer->start(500);
    m_qstrRecordDir += QStringLiteral("/video");
    // The folder has to exist before the engine is given a file path in it.
    QDir().mkpath(m_qstrRecordDir);
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    m_qstrRecordPath = m_qstrRecordDir + RecordFileName(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
    const std::wstring path = m_qstrRecordPath.toStdWString();
    CKoRTCHelper::GetInstance().StartRecord(QApplication::desktop()->screenNumber(this), path.c_str());
    g_strLocalRecordDir = m_qstrRecordDir;
}

void RecordFloatBar::updateDisplay()
{
    // While a pause lasts the timer is stopped, so the label stays at the time of the last tick.
    const int64_t elapsed = int64_t(GetTickCount64() - m_u64Start);
    m_qstrTime = QTime(0, 0, 0).addMSecs(int(elapsed)).toString(QStringLiteral("hh:mm:ss"));
    timelabel->setText(m_qstrTime);
}

void RecordFloatBar::on_pausestartButton_clicked()
{
    m_bRunning = !m_bRunning;
    if (!m_bRunning) {
        pausestartButton->setStyleSheet(
            IsNewSkin() ? QStringLiteral("image: url(:/Image/skin2/video/startrecord.svg);border:noe;")
                        : QStringLiteral("image: url(") + GetSkinImagePath() +
                              QStringLiteral("video/tingzhibeifen 3_2x.svg);border:noe;"));
        m_u64Pause = GetTickCount64();
        m_pTimer->stop();
        CKoRTCHelper::GetInstance().PauseRecord();
    } else {
        pausestartButton->setStyleSheet(
            IsNewSkin() ? QStringLiteral("image: url(:/Image/skin2/video/pauserecord.svg);border:noe;")
                        : QStringLiteral("image: url(") + GetSkinImagePath() +
                              QStringLiteral("video/tingzhi_2x.png);border:noe;"));
        // Shifts the start by the length of the pause. Started at 1000, paused at 11000 and
        // resumed at 31000, the start becomes 21000, and the clock goes on from 31000 - 21000 = 10
        // s.
        m_u64Start += GetTickCount64() - m_u64Pause;
        m_pTimer->start(500);
        CKoRTCHelper::GetInstance().ResumeRecord();
    }
}

// Stops the engine before telling the signalling side and the listeners, so whoever receives
// FinishRecordSignal finds the stop already requested. The callers may still write members
// afterwards, so a directly connected slot must not delete the bar.
void RecordFloatBar::EndNow()
{
    m_pTimer->stop();
    CKoRTCHelper::GetInstance().StopRecord();
    CKoSignalHelper::GetInstance().UpdateRecordStatus(false);
    emit FinishRecordSignal();
    close();
}

void RecordFloatBar::on_endButton_clicked()
{
    const int64_t elapsed = int64_t(GetTickCount64() - m_u64Start);
    // Too short a recording is not ended: the bar stays open and the engine goes on until a later
    // press.
    if (!LongEnough(elapsed)) {
        Toast::showTipMeetingRoom(QStringLiteral("请录制至少5秒"), nullptr, nullptr, QString(), 3000, true);
        return;
    }
    EndNow();
    m_bMovedByUser = false;
}

void RecordFloatBar::StopRecord(bool bEngineStopped)
{
    // The engine is not asked to stop again and FinishRecordSignal is not emitted; only the timer,
    // the window and the reported status are brought into line.
    if (bEngineStopped) {
        m_pTimer->stop();
        close();
        CKoSignalHelper::GetInstance().UpdateRecordStatus(false);
        return;
    }
    // The room ends the recording for real, however short: the meeting or
    // the user's own request is over, and a stop must not leave the engine
    // recording unseen.
    EndNow();
    m_bMovedByUser = false;
}

void RecordFloatBar::FinishRecord()
{
    EndNow();
}

QRect RecordFloatBar::AllowedArea() const
{
    // The screen number was taken at the press and may be out of range if a screen has since gone,
    // hence the fall back to the primary one. With no screen at all the rectangle is empty and
    // contains no point, so the bar cannot be dragged.
    const QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* screen = m_iPressScreen >= 0 && m_iPressScreen < screens.size() ? screens[m_iPressScreen]
                                                                            : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void RecordFloatBar::mousePressEvent(QMouseEvent* event)
{
    m_ptPress = event->globalPos();
    m_iPressScreen = QApplication::desktop()->screenNumber(this);
    QWidget::mousePressEvent(event);
}

void RecordFloatBar::mouseMoveEvent(QMouseEvent* event)
{
    // An exact comparison: holding a second button along with the left one suspends the drag.
    if (event->buttons() != Qt::LeftButton)
        return;
    const QRect area = AllowedArea();
    if (area.contains(event->globalPos())) {
        // Moves by the distance since the last handled event, which is why m_ptPress has to be
        // advanced each time.
        move(pos() + event->globalPos() - m_ptPress);
        m_ptPress = event->globalPos();
        m_bMovedByUser = true;
    } else {
        // Puts the pointer back to the last point inside the area, so the bar and the pointer do
        // not drift apart.
        QCursor::setPos(m_ptPress);
    }
}

void RecordFloatBar::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    const QRect area = AllowedArea();
    int x = this->x();
    int y = this->y();
    if (x + kShadow < area.left())
        x = area.left() - kShadow;
    // With a right edge of 1919 and a width of 200, a bar dropped at x = 1800 goes back to 1919 -
    // 200 + 16 = 1735.
    if (x + width() - kShadow > area.right())
        x = area.right() - width() + kShadow;
    if (y + kShadow < area.top())
        y = area.top() - kShadow;
    if (y + height() - kShadow > area.bottom())
        y = area.bottom() - height() + kShadow;
    const QSize size = this->size();
    setGeometry(QRect(QPoint(x, y), size));
    // Sets the size once more after 80 ms; with `this` as context the call is dropped if the bar
    // is destroyed first.
    QTimer::singleShot(80, this, [this, size] { resize(size); });
}
