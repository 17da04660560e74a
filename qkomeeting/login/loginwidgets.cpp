/*
 * Builds the controls that login pages share and the helpers for their texts, checks and timing.
 * Clicks leave as signals: the bottom strip sends page numbers and the setup button a menu
 * position, both through QGlobalData, while the consent line has its own signals, which
 * ConnectPrivacyLinks turns into opened help pages. The login purpose is one value for the whole
 * process; the strip reads it whenever it is shown, so it has to be set before that. The LoginPage
 * helpers keep no state of their own, and even the count-down lives in the button's text.
 */
#include "loginwidgets.h"

#include "commonresources.h"
#include "apploginwgt.h"
#include "loginmsgids.h"
#include "qglobaldata.h"
#include "toast.h"
#include "common/utility.h"

#include <komeetingdll/cglobal.h>

#include <QComboBox>
#include <QDebug>
#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QRegExpValidator>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QUrl>

#include <atomic>

namespace {
// Atomic, so Get and Set can be called from different threads without a data race. It is 0 until
// the first Set.
std::atomic<int> g_loginPurpose{0};

const char kLineStyle[] = "min-width: 1px;\n  max-width: 1px;\n  min-height: 20px;\n  max-height: 20px;\n  border: "
                          "none;\n  background-color:#E0E0E0;";
} // namespace

int LoginPurpose::Get()
{
    return g_loginPurpose.load();
}

void LoginPurpose::Set(int purpose)
{
    g_loginPurpose.store(purpose);
}

// ---- AppBottomBtn -------------------------------------------------------------------------

AppBottomBtn::AppBottomBtn(int pageKind, QWidget* parent) : QWidget(parent), m_pageKind(pageKind)
{
    InitCommonResources();
    setObjectName(QStringLiteral("AppBottomBtn"));
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(340, 40);
    widgetBottom = new QWidget(this);
    widgetBottom->setObjectName(QStringLiteral("widgetBottom"));
    widgetBottom->setGeometry(0, 0, 340, 40);
    auto button = [this](const char* name, const char* text, int msg) {
        auto* b = new QPushButton(tr(text), widgetBottom);
        b->setObjectName(QString::fromLatin1(name));
        b->setFixedHeight(40);
        b->setCursor(Qt::PointingHandCursor);
        // The number is captured by value because the click comes after this helper has returned.
        connect(b, &QPushButton::clicked, this, [msg] { emit QGlobalData::Instance()->sigAppUIMsg(msg, nullptr); });
        return b;
    };
    pushButtonLogin = button("pushButtonLogin", "账号登录", APP_MSG_SHOW_LOGIN);
    pushButtonCodeLogin = button("pushButtonCodeLogin", "验证码登录", APP_MSG_SHOW_AUTHCODE_LOGIN);
    pushButtonCompanyLogin = button("pushButtonCompanyLogin", "企业账号登录", APP_MSG_LOGIN_PRI_ACCOUNT);
    pushButtonRegister = button("pushButtonRegister", "注册", APP_MSG_SHOW_REGISTER);
    for (QFrame** line : {&lineFirst, &lineSecond}) {
        *line = new QFrame(widgetBottom);
        (*line)->setFrameShape(QFrame::VLine);
        (*line)->setStyleSheet(QString::fromLatin1(kLineStyle));
        (*line)->resize(1, 20);
    }
    lineFirst->setObjectName(QStringLiteral("lineFirst"));
    lineSecond->setObjectName(QStringLiteral("lineSecond"));
    SetThemeStyleSheet(this, QStringLiteral(":/qss/login/AppBottomBtn.qss"));
}

// The layout is redone on every show, not once in the constructor, because the login purpose can
// change between two shows.
void AppBottomBtn::showEvent(QShowEvent* event)
{
    Arrange();
    QWidget::showEvent(event);
}

// First shows again what an earlier pass may have hidden, then hides the page's own entry and lays
// the others edge to edge over the 340 px. For page kind 0 with purpose 0, the buttons start at 0,
// 110 and 230, and the lines stand at 110 and 230.
void AppBottomBtn::Arrange()
{
    widgetBottom->move(0, 0);
    pushButtonLogin->show();
    pushButtonCodeLogin->show();
    pushButtonRegister->show();
    const bool plain = LoginPurpose::Get() == 0;
    pushButtonCompanyLogin->setVisible(plain);
    // Centres the 20 px line in the 40 px strip, which gives y 10.
    const int lineY = widgetBottom->y() + (widgetBottom->height() - lineFirst->height()) / 2;

    QList<QPushButton*> order;
    switch (m_pageKind) {
    case 0:
        order = {pushButtonRegister, pushButtonCompanyLogin, pushButtonCodeLogin};
        pushButtonLogin->hide();
        break;
    case 1:
        // The enterprise page never offers itself, whatever the purpose.
        pushButtonCompanyLogin->hide();
        order = {pushButtonRegister, pushButtonCodeLogin, pushButtonLogin};
        break;
    case 2:
        order = {pushButtonLogin, pushButtonCompanyLogin, pushButtonCodeLogin};
        pushButtonRegister->hide();
        break;
    case 4:
        order = {pushButtonRegister, pushButtonCompanyLogin, pushButtonLogin};
        pushButtonCodeLogin->hide();
        break;
    default:
        return;
    }
    QList<int> widths;
    // This row has three entries for every purpose, because its order above already leaves out the
    // company button.
    if (m_pageKind == 1) {
        widths = {110, 120, 110};
    } else if (plain) {
        widths = {110, 120, 110};
    } else {
        // The hidden company button must leave the list too, since only two widths follow and the
        // loop indexes both lists together. Page kind 0 then has register at 0 and code login at
        // 170, with the first line at 170.
        order.removeAll(pushButtonCompanyLogin);
        widths = {170, 170};
    }
    int x = 0;
    for (int i = 0; i < order.size(); ++i) {
        order[i]->setGeometry(x, 0, widths[i], 40);
        x += widths[i];
        if (i == 0)
            lineFirst->move(x, lineY);
        else if (i == 1 && order.size() == 3)
            lineSecond->move(x, lineY);
    }
}

// ---- LoadingWgt ---------------------------------------------------------------------------

LoadingWgt::LoadingWgt(QWidget* parent) : QWidget(parent)
{
    InitCommonResources();
    setObjectName(QStringLiteral("LoadingWgt"));
    m_picture.load(QStringLiteral(":/Image/login/loginLoading_1x.png"));
    // Without a loaded picture the widget still gets a usable size of 32 by 32.
    setFixedSize(m_picture.isNull() ? QSize(32, 32) : m_picture.size());
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    // An explicit hide keeps the spinner from appearing along with its parent; ShowSpinnerOn
    // brings it up when needed.
    hide();
}

// Starts a chain of one-shot timers: timerUpdateLoading arms the next shot for as long as
// m_running is set.
void LoadingWgt::showEvent(QShowEvent* event)
{
    m_running = true;
    QTimer::singleShot(200, this, &LoadingWgt::timerUpdateLoading);
    QWidget::showEvent(event);
}

void LoadingWgt::hideEvent(QHideEvent* event)
{
    // Ends the chain: while the widget stays hidden, a shot that is still pending arrives but arms
    // no other.
    m_running = false;
    QWidget::hideEvent(event);
}

void LoadingWgt::timerUpdateLoading()
{
    if (m_running)
        QTimer::singleShot(200, this, &LoadingWgt::timerUpdateLoading);
    update();
}

void LoadingWgt::paintEvent(QPaintEvent*)
{
    // The angle advances here and not in the timer slot, so a repaint for another reason, such as
    // being uncovered, also turns the picture. It grows to 360, and the next sum, 375, becomes 0.
    m_angle += 15;
    if (m_angle > 360)
        m_angle = 0;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF centre(width() / 2.0, height() / 2.0);
    // Moving the origin to the centre, rotating and moving back turns the picture around its
    // middle instead of the widget's top left corner. It is drawn at 16 by 16 whatever the
    // widget's size.
    painter.translate(centre);
    painter.rotate(m_angle);
    painter.translate(-centre);
    painter.drawImage(QRectF(centre.x() - 8, centre.y() - 8, 16, 16), m_picture);
}

// ---- WidgetTexItem ------------------------------------------------------------------------

WidgetTexItem::WidgetTexItem(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("WidgetTexItem"));
    // Without tracking, move events arrive only while a button is held, and the cursor would not
    // change on hovering over a link.
    setMouseTracking(true);
}

// Paints four text segments side by side and stores the rectangles of the two links as it goes.
// The mouse handlers test against these, so before the first paint both are empty and no position
// counts as a link.
void WidgetTexItem::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QFont font = painter.font();
    font.setPixelSize(14);
    font.setFamily(QStringLiteral("Microsoft YaHei"));
    painter.setFont(font);
    const QFontMetrics metrics(font);
    struct Segment {
        QString text;
        const char* colour;
        int extra;
        QRect* remembered;
    };
    const Segment segments[] = {
        {tr("我已阅读并同意"), "#54565A", 0, nullptr},
        {tr(" 服务协议 "), "#3994FF", 3, &m_rcServiceText},
        {tr("和"), "#54565A", 0, nullptr},
        {tr(" 隐私政策"), "#3994FF", 0, &m_rcPrivacyText},
    };
    int x = 0;
    for (const Segment& s : segments) {
        // Measured with the font that is also used for painting. The extra 3 px of the service
        // title widen its clickable area and push the later segments to the right.
        const int w = metrics.boundingRect(s.text).width() + s.extra;
        const QRect rect(x, 0, w, height());
        painter.setPen(QColor(QString::fromLatin1(s.colour)));
        painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, s.text);
        if (s.remembered)
            *s.remembered = rect;
        x += w;
    }
}

void WidgetTexItem::mousePressEvent(QMouseEvent* event)
{
    if (m_rcPrivacyText.contains(event->pos())) {
        qInfo() << "[APP]m_rcPrivacyText click";
        emit sigClickPrivacy();
    } else if (m_rcServiceText.contains(event->pos())) {
        qInfo() << "[APP]m_rcServiceText click";
        emit sigClickService();
    }
    QWidget::mousePressEvent(event);
}

void WidgetTexItem::mouseMoveEvent(QMouseEvent* event)
{
    const bool onLink = m_rcPrivacyText.contains(event->pos()) || m_rcServiceText.contains(event->pos());
    setCursor(onLink ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

// ---- page helpers -------------------------------------------------------------------------

QString LoginPage::HelpPageUrl(const QString& fragment)
{
    QSettings ver(CGlobal::GetProgramPath() + QStringLiteral("/user_data/sys_ver.ini"), QSettings::IniFormat);
    const QUrl host(ver.value(QStringLiteral("help/web_host")).toString().trimmed());
    // A bare host name without a scheme parses as a path, so its host() is empty and it is turned
    // down here too.
    if (!host.isValid() || host.host().isEmpty() ||
        (host.scheme() != QLatin1String("https") && host.scheme() != QLatin1String("http")))
        return QString();
    // The copy keeps the configured scheme, host and port, while a configured path, query or
    // fragment is replaced.
    QUrl url(host);
    url.setPath(QStringLiteral("/vodapptv/spa/howhelp"));
    url.setQuery(QStringLiteral("hideHeader=1&h5Preset=PC"));
    url.setFragment(fragment);
    return url.toString();
}

// The address is built at click time, so a missing host shows up as a logged warning on the click
// and not while the page is set up. The connections end when either the item or the context is
// destroyed.
void LoginPage::ConnectPrivacyLinks(WidgetTexItem* item, QWidget* context)
{
    if (!item || !context)
        return;
    auto open = [](const QString& fragment) {
        const QString url = HelpPageUrl(fragment);
        if (url.isEmpty()) {
            qWarning() << "[APP]no help site configured (help/web_host)";
            return;
        }
        QDesktopServices::openUrl(QUrl(url));
    };
    QObject::connect(item, &WidgetTexItem::sigClickPrivacy, context, [open] { open(QStringLiteral("199")); });
    QObject::connect(item, &WidgetTexItem::sigClickService, context, [open] { open(QStringLiteral("263")); });
}

void LoginPage::Tip(QWidget* form, const QString& text, int dy)
{
    Toast::showTipNew(form, text, Toast::POS_BOTTOM_CENTER, 0, dy, QStringLiteral(":/Image/video/tishi_2x.png"),
                      3000);
}

// Works from right to left, so the close button must already have its final place, and the
// minimise button passed in is moved as well. With the close button at x 300 and a 16 px wide
// minimise button, that one goes to 272 and the setup button to 244.
QPushButton* LoginPage::AddSetupButton(QWidget* form, QPushButton* closeButton, QPushButton* minimizeButton)
{
    InitCommonResources();
    auto* setup = new QPushButton(form);
    setup->setObjectName(QStringLiteral("SetupButton"));
    setup->resize(16, 16);
    minimizeButton->move(closeButton->x() - 12 - minimizeButton->width(), closeButton->y());
    setup->move(minimizeButton->x() - 12 - minimizeButton->width(), minimizeButton->y());
    setup->setStyleSheet(QStringLiteral("#SetupButton{border:none;min-width:16px;max-width:16px;min-height:16px;"
                                        "max-height:16px;image:url(:/Image/login/ico_network.svg);}"));
    QObject::connect(setup, &QPushButton::clicked, form, [form, setup] {
        // The middle of the button's lower edge in screen coordinates, computed on each click
        // because the window may have moved.
        const QPoint at = setup->mapToGlobal(QPoint(setup->width() / 2, setup->height()));
        emit QGlobalData::Instance()->sigShowSetupMenu(form, at);
    });
    return setup;
}

// Reads the current sizes, so they must be final before the call. A title 30 px high has its
// middle at y 87, which puts a 16 px high arrow at y 79 and a 20 px high label at y 77.
void LoginPage::PlaceTitleAndBack(QWidget* form, QWidget* title, QWidget* backArrow, QWidget* backLabel)
{
    title->move((form->width() - title->width()) / 2, 72);
    const int middle = title->y() + title->height() / 2;
    backArrow->move(40, middle - backArrow->height() / 2);
    backLabel->move(backArrow->x() + backArrow->width() + 4, middle - backLabel->height() / 2);
}

// With the default limit, 7 characters come back unchanged, while 8 characters keep the first
// three and the last one around the stars.
QString LoginPage::MaskPhone(const QString& phone, int unmaskedUpTo)
{
    if (phone.size() <= unmaskedUpTo)
        return phone;
    QString masked = phone;
    masked.replace(3, 4, QStringLiteral("****"));
    return masked;
}

// The button's text is the counter that CountDownTick reads back, so nothing else may change it
// during the count. The timer is only started here; connecting its timeout to CountDownTick is up
// to the caller.
void LoginPage::StartCountDown(QPushButton* button, QTimer* timer)
{
    button->setEnabled(false);
    button->setText(QStringLiteral("60s"));
    timer->setInterval(1000);
    timer->start();
}

// Takes the number out of the text, so "60s" becomes "59s". The 60th tick shows "0s" and the 61st
// stops the timer. Text that is not a number converts to 0 and ends the count at once.
void LoginPage::CountDownTick(QPushButton* button, QTimer* timer)
{
    QString text = button->text();
    text.remove(QLatin1Char('s'));
    const int n = text.toInt();
    if (n > 0) {
        button->setText(QString::asprintf("%ds", n - 1));
        return;
    }
    timer->stop();
    button->setText(QObject::tr("获取验证码"));
    button->setEnabled(true);
}

// "abc" has one kind and fails, "abc1" has two and passes, and an empty password has none. Chinese
// characters count as letters, because isLetter covers them.
bool LoginPage::HasTwoCharacterKinds(const QString& password)
{
    bool digit = false, letter = false, other = false;
    for (const QChar c : password) {
        if (c.isDigit())
            digit = true;
        else if (c.isLetter())
            letter = true;
        else
            other = true;
    }
    return int(digit) + int(letter) + int(other) >= 2;
}

QLabel* LoginPage::Label(QWidget* parent, const char* name, const QString& text, QRect geometry)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    // Keeps markup in the text from being interpreted, so it appears literally.
    l->setTextFormat(Qt::PlainText);
    l->setGeometry(geometry);
    return l;
}

QPushButton* LoginPage::Button(QWidget* parent, const char* name, const QString& text, QRect geometry)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(geometry);
    return b;
}

QLineEdit* LoginPage::Edit(QWidget* parent, const char* name, const QString& placeholder, QRect geometry,
                           const char* pattern)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setGeometry(geometry);
    e->setPlaceholderText(placeholder);
    e->setContextMenuPolicy(Qt::NoContextMenu);
    // The field is the validator's parent and deletes it along with itself.
    if (pattern)
        e->setValidator(new QRegExpValidator(QRegExp(QString::fromLatin1(pattern), Qt::CaseSensitive), e));
    return e;
}

QFrame* LoginPage::Line(QWidget* parent, const char* name, QRect geometry, const char* style)
{
    auto* f = new QFrame(parent);
    f->setObjectName(QString::fromLatin1(name));
    f->setGeometry(geometry);
    // Without a style of its own the line is left to the style sheets of its parents.
    if (style)
        f->setStyleSheet(QString::fromLatin1(style));
    return f;
}

// The order decides which message the user sees when several checks fail: an empty account is
// reported before a missing consent. The account's form is tested only once it is known not to be
// empty.
QString LoginPage::AccountLoginProblem(const QString& account, const QString& password, bool agreed)
{
    if (account.isEmpty())
        return QObject::tr("请输入账号");
    if (!AppLoginWgt::IsValidAccount(account))
        return QObject::tr("账号输入格式有误");
    if (password.isEmpty())
        return QObject::tr("密码为空");
    if (!agreed)
        return QObject::tr("请先阅读并同意《服务协议》和《隐私政策》");
    return QString();
}

// Both widgets need the same parent, because the button's position is used directly for the
// spinner. For a button of 260 by 40 at (40, 300) and a 32 by 32 spinner, the spinner goes to
// (124, 304).
void LoginPage::ShowSpinnerOn(QWidget* spinner, QWidget* button)
{
    spinner->move(button->x() + (button->width() - spinner->width()) / 2 - 30,
                  button->y() + (button->height() - spinner->height()) / 2);
    spinner->show();
    spinner->raise();
}

// With "11", "", "22" and a limit of 2, the box gets "11", "22" and the clear entry, and the
// result is 2. Duplicates are kept.
int LoginPage::FillMeetingNumbers(QComboBox* box, const std::vector<QString>& numbers, int most)
{
    box->clear();
    int added = 0;
    for (const QString& n : numbers) {
        // Compares the numbers added, not those looked at, so empty ones do not use up the limit.
        // A limit of 0 stops at once and leads to the notice about no records.
        if (most >= 0 && added == most)
            break;
        if (n.isEmpty())
            continue;
        box->addItem(n);
        ++added;
    }
    // The last row is an action or a notice, never a meeting number, so number rows are those with
    // an index below the returned count.
    box->addItem(added > 0 ? QStringLiteral("清空历史记录") : QStringLiteral("没有可选择的会议记录"));
    return added;
}
