/*
 * Opens short-lived tips and ends them after their time-out. The three centred openers share
 * OpenCentred, which builds the toast, fixes its size and place, announces it through the hub's
 * sigToastAdd and then starts its life; showTipChart builds a bar inside its parent instead.
 * StartLife shows the toast and runs a fade or a plain timer, and both end in onAnimationFinish.
 * The look number set while opening selects the colours in paintEvent.
 */
#include "toast.h"
#include "windowshape.h"

#include "commonresources.h"
#include "shadowborder.h"
#include "tipwindows.h"
#include "ui_toast.h"

#include "common/utility.h"
#include "qglobaldata.h"

#ifdef KOMEETING_TIP_HOOK
#include "tiphook.h"
#endif

#include <QDebug>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>

namespace {

// How long a fading toast keeps its opening opacity before it starts to fade.
constexpr int kHoldMs = 2000;

#ifdef KOMEETING_TIP_HOOK
// An empty twin exists for builds without the hook, so the openers call it without any #ifdef.
void RecordTip(const QString& opener, const QString& text, int timeoutMs, QWidget* parent, QWidget* over, QWidget* tip)
{
    TipRecord r;
    r.opener = opener;
    r.text = text;
    r.timeoutMs = timeoutMs;
    r.parent = parent;
    r.placedOver = over;
    r.tip = tip;
    TipHook::Record(r);
}
#else
void RecordTip(const QString&, const QString&, int, QWidget*, QWidget*, QWidget*) {}
#endif

} // namespace

// The third argument is ignored. The focus settings and window flags together keep a tip from
// taking the keyboard away from the window the user is typing in.
Toast::Toast(QWidget* parent, bool centreOnShow, bool)
    : QWidget(parent)
    , ui(new Ui::Toast)
    , m_centreOnShow(centreOnShow)
{
    InitCommonResources();
    ui->setupUi(this);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Lets the area outside the rounded corners show through; PaintShadowBorder also tests this
    // attribute before it fits the window shape.
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    // Texts may carry names typed by others: never read them as markup.
    ui->toastTextLabel->setTextFormat(Qt::PlainText);
    SetThemeStyleSheet(this, QStringLiteral(":/qss/Common/toast.qss"));
    ui->toastImageLabel->hide();
}

// Defined here, where ui_toast.h makes Ui::Toast complete, as the unique_ptr in the header needs
// for deleting it.
Toast::~Toast() = default;

void Toast::SetMeetingRoomLook(const QString& text, const QString& icon)
{
    m_look = 2;
    // Without a compositing manager the see-through black shows as black:
    // solid, in the colour it gives over the room.
    SetCssProperty(ui->frame, WindowsComposited() ? QStringLiteral("meetingroom") : QStringLiteral("meetingroomsolid"));
    SetCssProperty(ui->toastTextLabel, QStringLiteral("meetingroom"));
    ui->toastTextLabel->setText(text);
    // The icon is handed on, but the image label stays hidden: text only.
    ui->toastImageLabel->setProperty("icon", icon);
}

// The opener's name is more than a label: "showTipMeetingRoom" also changes the placement and the
// width. For the other openers the parent is only recorded.
Toast* Toast::OpenCentred(const QString& opener, const QString& text, QWidget* parent, const QString& icon,
                          int timeoutMs, bool fade, bool screenCentre, bool primaryScreen)
{
    // Created without a Qt parent, so no parent deletes it; its end is only reported through
    // sigToastRemove.
    auto* toast = new Toast(nullptr, true, false);

    QRect area;
    QPoint centre;
    QWidget* over = nullptr;
    if (screenCentre) {
        QScreen* screen = QGuiApplication::primaryScreen();
        if (!primaryScreen) {
            // Takes the first screen that is not the primary one; with a single screen the primary
            // stays chosen.
            for (QScreen* s : QGuiApplication::screens()) {
                if (s != QGuiApplication::primaryScreen()) {
                    screen = s;
                    break;
                }
            }
        }
        if (screen)
            centre = screen->geometry().center();
    } else {
        // Only visible windows and the start-up window matter here, so a main window not made yet
        // is not built.
        over = PickTipWindow(CurrentTipWindows(false));
        if (over) {
            area = QRect(over->pos(), over->rect().size());
        } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
            // No client window yet: where showing will put it, so the stack
            // below it is built from the same place.
            area = screen->availableGeometry();
        }
        // A room tip goes over the parent it was given, even when another client window was picked
        // above.
        if (opener == QLatin1String("showTipMeetingRoom") && parent) {
            over = parent;
            area = QRect(parent->pos(), parent->rect().size());
        }
    }

    toast->SetMeetingRoomLook(text, icon);
    // Must follow the text, since the width is taken from the laid-out label; the height is then
    // fixed at 44.
    toast->adjustSize();
    const bool roomTip = opener == QLatin1String("showTipMeetingRoom");
    toast->setFixedSize(toast->width() + (roomTip ? 2 : 0), 44);
    if (screenCentre)
        toast->move(centre.x() - toast->width() / 2, centre.y() - toast->height() / 2);
    else
        toast->move(area.x() + (area.width() - toast->width()) / 2, area.y() + (area.height() - toast->height()) / 2);

    RecordTip(opener, text, timeoutMs, parent, over, toast);
    // Sent after sizing and moving, so that a directly connected receiver already sees the toast's
    // geometry, and before the toast is shown.
    emit QGlobalData::Instance()->sigToastAdd(toast);
    toast->StartLife(timeoutMs, fade);
    return toast;
}

Toast* Toast::showTipMeetingRoom(const QString& text, QWidget* parent, IToastMsg*, const QString& icon, int timeoutMs,
                                 bool fade)
{
    qInfo().noquote() << "[APP]showTipMeetingRoom toastText:" << text;
    return OpenCentred(QStringLiteral("showTipMeetingRoom"), text, parent, icon, timeoutMs, fade, false, true);
}

void Toast::showTip(const QString& text, QWidget* parent, const QString& icon, int timeoutMs)
{
    qInfo().noquote() << "[APP]showTip toastText:" << text;
    OpenCentred(QStringLiteral("showTip"), text, parent, icon, timeoutMs, true, false, true);
}

void Toast::showTipNew(QWidget* parent, const QString& text, Toast::E_POS, int, int, const QString&, int)
{
    // Position, offsets, icon and time-out are not used: shown as showTip.
    qInfo().noquote() << "[APP]showTipNew toastText:" << text;
    showTip(text, parent, QStringLiteral(":/Image/video/tishi_2x.png"), 3000);
}

void Toast::showTipScreenCenter(const QString& text, bool primaryScreen, const QString& icon, int timeoutMs)
{
    qInfo().noquote() << "[APP]toastText:" << text;
    OpenCentred(QStringLiteral("showTipScreenCenter"), text, nullptr, icon, timeoutMs, true, true, primaryScreen);
}

// Builds a bar along the bottom of the parent, with a label and a button that opens the folder.
// Unlike OpenCentred it emits no sigToastAdd. Without a parent the bar is a single pixel at the
// origin.
Toast* Toast::showTipChart(QString folderPath, int, QWidget* parent, int timeoutMs)
{
    qInfo().noquote() << "[APP]showTipChart toastText:" << folderPath;
    auto* bar = new Toast(parent, false, true);
    if (parent)
        bar->setFixedSize(parent->width(), 32);
    else
        bar->setFixedSize(1, 1);
    // Replaces the tool window flags from the constructor, so that with a parent the bar is
    // embedded and its moves are in the parent's coordinates.
    bar->setWindowFlags(Qt::Widget | Qt::FramelessWindowHint);
    bar->m_look = 3;
    bar->ui->frame->hide();

    auto* label = new QLabel(QStringLiteral("聊天已保存！"), bar);
    label->setObjectName(QStringLiteral("chartTextLabel"));
    label->setFixedSize(100, 20);
    label->move(16, 6);
    auto* button = new QPushButton(QStringLiteral("打开文件夹"), bar);
    button->setObjectName(QStringLiteral("chartLinkButton"));
    button->setFixedSize(90, 20);
    if (parent) {
        // The button is 90 wide, which leaves 20 pixels free at the right edge.
        button->move(parent->width() - 110, 6);
        // In a parent 600 high the 32 pixel bar starts at 563 and ends 5 pixels above the bottom.
        bar->move(0, parent->height() - 37);
    } else {
        button->move(0, 0);
        bar->move(0, 0);
    }
    // With the bar as context the connection ends when the bar is deleted; the path is captured by
    // value, as the click comes long after this call returns.
    connect(button, &QPushButton::clicked, bar, [bar, folderPath] { bar->on_clicked_dir(folderPath); });

    RecordTip(QStringLiteral("showTipChart"), folderPath, timeoutMs, parent, parent, bar);
    bar->StartLife(timeoutMs, true);
    return bar;
}

void Toast::on_clicked_dir(QString path)
{
    if (path.isEmpty())
        return;
    const bool ok = QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    qInfo().noquote() << "open " << path << (ok ? " ok" : " fail");
}

// Both branches end in onAnimationFinish after timeoutMs, so callers see the same end with or
// without a fade.
void Toast::StartLife(int timeoutMs, bool fade)
{
    if (fade) {
        auto* anim = new QPropertyAnimation(this, "windowOpacity", this);
        anim->setDuration(timeoutMs);
        // The hold as a share of the whole time: 3000 ms gives about 0.67, so opacity stays at 0.8
        // for two seconds and falls to 0.5 in the last one. At 1000 ms the share is 2.0, outside
        // the range a key accepts, so the key is left out and the fade starts at once.
        const float hold = timeoutMs > 0 ? float(kHoldMs) / float(timeoutMs) : 0.5f;
        anim->setKeyValueAt(0, 0.8);
        if (hold >= 0.0f && hold <= 1.0f)
            anim->setKeyValueAt(hold, 0.8);
        anim->setKeyValueAt(1, 0.5);
        connect(anim, &QPropertyAnimation::finished, this, &Toast::onAnimationFinish);
        // The animation frees itself when it stops; as a child of the toast it also goes when the
        // toast is deleted earlier.
        anim->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        QTimer::singleShot(timeoutMs, this, &Toast::onAnimationFinish);
    }
    showNormal();
    raise();
}

// Hides and reports only. The toast does not delete itself, so pointers returned by the openers
// outlive this call until the receiver of the signal acts.
void Toast::onAnimationFinish()
{
    hide();
    emit QGlobalData::Instance()->sigToastRemove(this);
}

// Paints the shadow and its body first, then the look's own fill over nearly the whole widget.
// Look 2 is opaque, while the others use m_alpha, 229 of 255 or about 90 percent, and let some of
// the first layer through.
void Toast::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    PaintShadowBorder(this, painter, 2, 2, QColor(61, 69, 64));
    QColor fill;
    switch (m_look) {
    case 2:
        fill = QColor(QStringLiteral("#1E2126"));
        break;
    case 3:
        fill = IsNewSkin() ? QColor(0, 170, 166, m_alpha) : QColor(89, 152, 255, m_alpha);
        break;
    default:
        fill = QColor(251, 235, 213, m_alpha);
        break;
    }
    // Without a compositing manager a fade would only darken the tip: solid.
    if (!WindowsComposited())
        fill.setAlpha(255);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    // Leaves out the last pixel column and row. The chat-saved bar gets square corners, as it
    // spans its parent's full width.
    const QRect r = rect().adjusted(0, 0, -1, -1);
    if (m_look == 3)
        painter.drawRect(r);
    else
        painter.drawRoundedRect(r, 4, 4);
}

// Centred toasts are placed again at each show, over the windows as they stand at that moment.
void Toast::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_centreOnShow)
        MoveToAppCenter(this, CurrentTipWindows(false));
}
