#include "qglobalfunc.h"
#include "windowshape.h"

#include <platform/x11windows.h>

#include <QFrame>
#include <QNetworkProxy>
#include <QUrl>
#include <QPen>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <QPropertyAnimation>
#include <QSvgRenderer>

#include "common/utility.h"
#include "qglobaldata.h"
#include "velmoraappmanager.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/picreshelper.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <platform/process.h>
#include <platform/win32.h>

#include <QDateTime>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QDebug>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <cctype>
#include <thread>
#include <vector>

QString QGlobalFunc::RemoveEmoji(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (!c.isSurrogate())
            out += c;
    }
    return out;
}

std::string QGlobalFunc::FormatMeetingNumber(std::string number)
{
    if (!number.empty())
        number.erase(std::remove(number.begin(), number.end(), ' '), number.end());
    std::vector<size_t> groups;
    switch (number.size()) {
    case 6: groups = {3, 3}; break;
    case 7: groups = {3, 4}; break;
    case 8: groups = {4, 4}; break;
    case 9: groups = {3, 3, 3}; break;
    case 10: groups = {3, 3, 4}; break;
    case 11: groups = {3, 4, 4}; break;
    case 12: groups = {4, 4, 4}; break;
    default: return number;
    }
    std::string out;
    size_t pos = 0;
    for (size_t g : groups) {
        if (!out.empty())
            out += ' ';
        out += number.substr(pos, g);
        pos += g;
    }
    return out;
}

QString QGlobalFunc::FormatDateCn(int64_t msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs).toString(QStringLiteral("yyyy年MM月dd日"));
}

QString QGlobalFunc::FormatDate(int64_t msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs).toString(QStringLiteral("yyyy-MM-dd"));
}

QString QGlobalFunc::GetRandomPassword(int n)
{
    QString out;
    for (int i = 0; i < n; ++i)
        out += QChar(QLatin1Char('0').unicode() + QRandomGenerator::system()->bounded(10));
    qDebug() << "[APP]GetRandomPassword: a password of" << n << "digits was made";
    return out;
}

QString QGlobalFunc::GetRandomString(int n)
{
    static const QString chars = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    QString out;
    for (int i = 0; i < n; ++i)
        out += chars[static_cast<int>(QRandomGenerator::system()->bounded(static_cast<quint32>(chars.size())))];
    return out;
}

double QGlobalFunc::ZoomForDpi(double dpiX, double dpiY)
{
    const int average = static_cast<int>((dpiX + dpiY) / 2);
    const double zoom = 1 + ((average - 96) / 24) * 0.25;
    return zoom < 1 ? 1 : zoom;
}

double QGlobalFunc::GetDpiZoom()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? ZoomForDpi(screen->logicalDotsPerInchX(), screen->logicalDotsPerInchY()) : 1.0;
}

namespace {
QString JoinNameKey()
{
    CKoAccountHelper& account = CGlobal::Instance().GetKoAccountHelper();
    const long long id = account.IsUserLogon() ? account.GetLoginUserIntCustomerID() : 0;
    return id != 0 ? QStringLiteral("Name/LoginName_%1").arg(id) : QStringLiteral("Name/noLoginName");
}

QString SwitchFile()
{
    return CGlobal::Instance().GetUserDataInifilePath(QStringLiteral("/user_data/sys_swtich_cfg.ini"));
}
} // namespace

std::string QGlobalFunc::Base64Encode(const unsigned char* bytes, size_t n)
{
    return QByteArray(reinterpret_cast<const char*>(bytes), static_cast<int>(n)).toBase64().toStdString();
}

std::string QGlobalFunc::Base64Decode(const std::string& text)
{
    // "=" or anything outside the alphabet ends the text.
    size_t end = 0;
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '+' || text[end] == '/'))
        ++end;
    return QByteArray::fromBase64(QByteArray::fromStdString(text.substr(0, end))).toStdString();
}

QString QGlobalFunc::GetLastJoinName()
{
    const QString key = JoinNameKey();
    QSettings ini(SwitchFile(), QSettings::IniFormat);
    QString name = ini.value(key).toString();
    if (name.isEmpty() && key != QLatin1String("Name/noLoginName")) {
        CKoAccountHelper& account = CGlobal::Instance().GetKoAccountHelper();
        name = account.IsUserLogon() ? account.GetNickName()
                                     : QString::fromStdString(CKoSignalHelper::GetInstance().GetNickName());
    }
    return name;
}

void QGlobalFunc::SaveLastJoinName(QString name)
{
    QSettings ini(SwitchFile(), QSettings::IniFormat);
    ini.setValue(JoinNameKey(), name);
}

void QGlobalFunc::SaveLastJoinNameAsync(QString name)
{
    // File and key are taken now; the thread only writes.
    const QString file = SwitchFile();
    const QString key = JoinNameKey();
    std::thread([file, key, name] {
        QSettings ini(file, QSettings::IniFormat);
        ini.setValue(key, name);
    }).detach();
}

void QGlobalFunc::SaveIgnoreInstallTime()
{
    QString file = CGlobal::Instance().GetUserDataInifilePath(QStringLiteral("/user_data/sys_ver.ini"));
    CGlobal::Instance().SaveSetting(file, QStringLiteral("update/ignore_install_time"),
                                    QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    VelmoraAppManager::s_bIgnoreInstallToday = true;
}

namespace {
double DevRatio()
{
    static const double ratio = [] {
        QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? screen->devicePixelRatio() : 1.0;
    }();
    return ratio;
}
} // namespace

void QGlobalFunc::ScaledImageByDevRatio(QImage& image)
{
    const double r = DevRatio();
    if (r > 0.999 && r < 1.001)
        return;
    if (image.isNull())
        qDebug() << "img is null";
    image = image.scaled(int(image.width() * r), int(image.height() * r), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void QGlobalFunc::ScaledPixmapByDevRatio(QPixmap& pixmap)
{
    const double r = DevRatio();
    if (pixmap.isNull())
        qDebug() << "pixMap is null";
    pixmap = pixmap.scaled(int(pixmap.width() * r), int(pixmap.height() * r), Qt::IgnoreAspectRatio,
                           Qt::SmoothTransformation);
}

namespace {
// Rewrites every pixel that is not fully transparent.
template <typename F> void ForVisiblePixels(QImage& image, F change)
{
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) != 0)
                line[x] = change(line[x]);
        }
    }
}
} // namespace

void QGlobalFunc::TintImage(QImage& image, const QColor& colour)
{
    ForVisiblePixels(image, [&](QRgb p) { return qRgba(colour.red(), colour.green(), colour.blue(), qAlpha(p)); });
}

void QGlobalFunc::SetImageOpacity(QImage& image, double factor)
{
    if (!(factor > 0 && factor < 0.99))
        return;
    ForVisiblePixels(image, [&](QRgb p) { return qRgba(qRed(p), qGreen(p), qBlue(p), int(qAlpha(p) * factor)); });
}

void QGlobalFunc::MakeCircleImage(int w, int h, QImage& image, const QColor& background)
{
    const QRect area(0, 0, 2 * w, 2 * h);
    QImage circle(area.size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&circle);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.fillRect(area, background);
    QPainterPath path;
    path.addEllipse(QRectF(area));
    painter.setClipPath(path);
    if (!image.isNull())
        painter.drawImage(area, image);
    painter.end();
    image = circle;
    ScaledImageByDevRatio(image);
}

void QGlobalFunc::MakeRoundImage(QImage& image)
{
    image = image.convertToFormat(QImage::Format_ARGB32);
    const int r = std::min(image.width() / 2, image.height() / 2);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (r * r < (x - r) * (x - r) + (y - r) * (y - r))
                line[x] = qRgba(0, 0, 0, 0);
        }
    }
}

void QGlobalFunc::MoveToAppCenter(QWidget* widget)
{
    if (!widget)
        return;
    QWidget* reference = nullptr;
    if (VelmoraAppManager* manager = QGlobalData::Instance()->m_pAppManager) {
        QWidget* room = manager->GetMeetingRoomWidget();
        QWidget* main = manager->GetMainWindow();
        QWidget* start = manager->GetStartupWindow();
        if (room && room->isVisible() && !room->isMinimized())
            reference = room;
        else if (main && main->isVisible())
            reference = main;
        else if (start && start->isVisible())
            reference = start;
    }
    QRect area;
    if (reference) {
        area = QRect(reference->pos(), reference->size());
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    }
    widget->move(area.x() + (area.width() - widget->width()) / 2, area.y() + (area.height() - widget->height()) / 2);
}

void QGlobalFunc::SetTextEditMaxLength(QAbstractScrollArea* edit, int max)
{
    if (!edit) {
        qDebug() << "nullptr == abstractScrollArea";
        return;
    }
    auto* plain = qobject_cast<QPlainTextEdit*>(edit);
    auto* rich = plain ? nullptr : qobject_cast<QTextEdit*>(edit);
    if (!plain && !rich)
        return;
    QString text = plain ? plain->toPlainText() : rich->toPlainText();
    qDebug() << "SetTextEditMaxLength text:" << text;
    const int n = text.size();
    if (n <= max)
        return;
    QTextCursor cursor = plain ? plain->textCursor() : rich->textCursor();
    const int p = cursor.position();
    int start = p + max - n;
    if (start < 0) {
        // The excess does not lie before the cursor (a text set by the
        // program): keep the first `max` characters.
        text.truncate(max);
        start = std::min(p, max);
    } else {
        text.remove(start, n - max);
    }
    if (plain)
        plain->setPlainText(text);
    else
        rich->setPlainText(text);
    cursor = plain ? plain->textCursor() : rich->textCursor();
    cursor.setPosition(start);
    if (plain)
        plain->setTextCursor(cursor);
    else
        rich->setTextCursor(cursor);
}

namespace {
int SavedDeviceIndex(const QString& savedName, const std::vector<RTCDeviceRecord>& devices)
{
    int index = 0;
    for (const RTCDeviceRecord& record : devices) {
        if (QString::fromStdString(record.strName) == savedName) {
            index = record.iIndex;
            break;
        }
    }
    qDebug() << "[APP]qstrCurMicName:" << savedName << ",iCurMicIdx:" << index;
    return index;
}
} // namespace

void QGlobalFunc::InitCfgDevMic(bool enable)
{
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    const std::vector<RTCDeviceRecord> devices = rtc.m_vecMicDevices;
    rtc.RTCReStartMicIfNeeded(SavedDeviceIndex(CGlobal::Instance().GetAudioInput(), devices), !enable);
}

void QGlobalFunc::InitCfgDevSpeaker(bool enable)
{
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    const std::vector<RTCDeviceRecord> devices = rtc.m_vecSpeakerDevices;
    rtc.ReStartSpeakerIfNeeded(SavedDeviceIndex(CGlobal::Instance().GetAudioOutput(), devices), !enable);
}

void QGlobalFunc::GetSvgPixImage(const QString& path, int w, int h, QPixmap& out)
{
    QPixmap pixmap(w, h);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(path);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    painter.end();
    out = pixmap;
    ScaledPixmapByDevRatio(out);
}

void QGlobalFunc::GetSvgImage(const QString& path, int w, int h, QImage& out, bool hover)
{
    QPixmap pixmap(w, h);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(path);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    painter.end();
    out = pixmap.toImage();
    if (hover)
        TintImage(out, QColor(GetHoverBtnOkColor()));
    ScaledImageByDevRatio(out);
}

void QGlobalFunc::LoadImageWithOpacity(const QString& path, int w, int h, QImage& out, int alpha)
{
    Q_UNUSED(w);
    Q_UNUSED(h);
    out = QImage(path).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (!out.isNull()) {
        QPainter painter(&out);
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.fillRect(out.rect(), QColor(0, 0, 0, alpha));
    }
    ScaledImageByDevRatio(out);
}

int QGlobalFunc::ScaleFor4K(int size)
{
    return CPicResHelper::Is4KScreen() ? size * 2 : size;
}

double QGlobalFunc::GetScreenScale()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const double scale = screen ? screen->logicalDotsPerInchX() / 96.0 : 1.0;
    return scale < 0.5 ? 1.0 : scale;
}

bool WindowsComposited()
{
    // Only an X server shows unwritten alpha as black; other platforms
    // (offscreen) blend it.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true;
    static QElapsedTimer asked;
    static bool compositing = false;
    if (!asked.isValid() || asked.elapsed() > 1000) {
        compositing = platform::x11::IsCompositing();
        asked.start();
    }
    return compositing;
}

QRect CoveredBody(const QWidget* window, const QRect& body)
{
    QRect covered = body;
    for (const QObject* o : window->children()) {
        const auto* child = qobject_cast<const QWidget*>(o);
        if (child && !child->isWindow() && child->isVisible() && child->objectName() != QLatin1String("shadowBackdrop"))
            covered |= child->geometry();
    }
    return covered & window->rect();
}

void FitWindowShape(QWidget* window, const QRect& body, int radius)
{
    if (!window || !window->isWindow() || !window->testAttribute(Qt::WA_TranslucentBackground))
        return;
    if (WindowsComposited()) {
        if (!window->mask().isEmpty())
            window->clearMask();
        return;
    }
    QRegion shape(body);
    if (body != window->rect() && radius > 0) {
        QPainterPath rounded;
        rounded.addRoundedRect(QRectF(body), radius, radius);
        shape = QRegion(rounded.toFillPolygon().toPolygon());
    }
    if (window->mask() != shape)
        window->setMask(shape);
}

namespace {
class ShapeKeeper final : public QObject {
public:
    ShapeKeeper(QWidget* window, QWidget* body, int radius) : QObject(window), m_window(window), m_body(body), m_radius(radius)
    {
        window->installEventFilter(this);
        body->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type t = event->type();
        if ((t == QEvent::Show || t == QEvent::Resize || t == QEvent::Move) && m_window && m_body)
            FitWindowShape(m_window, QRect(m_body->mapTo(m_window, QPoint(0, 0)), m_body->size()), m_radius);
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_body;
    int m_radius;
};
} // namespace

void KeepWindowShapeToBody(QWidget* window, QWidget* body, int radius)
{
    if (window && body && window->isWindow())
        new ShapeKeeper(window, body, radius);
}

namespace {
// Rings of falling black around the frame, as a drop shadow of black at
// alpha 160 and a 20 px blur looks.
class ShadowBackdrop final : public QWidget {
public:
    ShadowBackdrop(QWidget* parent, int margin, int radius, QWidget* body)
        : QWidget(parent), m_margin(margin), m_radius(radius), m_body(body)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("shadowBackdrop"));
        parent->installEventFilter(this);
        body->installEventFilter(this);
    }

protected:
    // Without a compositing manager the shadow's half-transparent margin
    // shows black: the window is then cut to the body the content sits in.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type t = event->type();
        if (t == QEvent::Show || t == QEvent::Resize || t == QEvent::Move)
            FitWindowShape();
        return QWidget::eventFilter(watched, event);
    }
    void FitWindowShape()
    {
        QWidget* host = parentWidget();
        if (!m_body || !host)
            return;
        // The host may be the window's central widget, filling it.
        QWidget* top = host->window();
        ::FitWindowShape(top, QRect(m_body->mapTo(top, QPoint(0, 0)), m_body->size()), m_radius);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::NoBrush);
        const QRectF body = QRectF(rect()).adjusted(m_margin, m_margin, -m_margin, -m_margin);
        for (int i = m_margin; i >= 1; --i) {
            const double t = double(i) / m_margin; // 0 at the frame's edge, 1 at the outside
            painter.setPen(QPen(QColor(0, 0, 0, int(60 * (1 - t) * (1 - t))), 1.0));
            painter.drawRoundedRect(body.adjusted(-i + 0.5, -i + 0.5, i - 0.5, i - 0.5), m_radius + i, m_radius + i);
        }
    }

private:
    int m_margin;
    int m_radius;
    QPointer<QWidget> m_body;
};
} // namespace

QFrame* QGlobalFunc::AddShadowFrame(QWidget* host, QWidget* content, int radius, bool white, bool extraBottom)
{
    if (!host)
        return nullptr;
    const int w = host->width();
    const int h = host->height();
    const int margin = ScaleFor4K(16);
    host->setFixedSize(w + ScaleFor4K(32), h + ScaleFor4K(32));
    auto* frame = new QFrame(host);
    frame->setStyleSheet(QStringLiteral("QFrame{background-color: %1;border-radius:%2px;}")
                             .arg(white ? QStringLiteral("#FFFFFF") : QStringLiteral("#F8000000"))
                             .arg(ScaleFor4K(radius)));
    frame->setGeometry(margin, margin, w, h - (extraBottom ? ScaleFor4K(16) : ScaleFor4K(1)));
    // The shadow is painted by a backdrop of its own: a graphics effect on a
    // widget that lies under the content repaints its whole blur area on
    // every partial update and covers the content's unchanged widgets there.
    auto* backdrop = new ShadowBackdrop(host, margin, ScaleFor4K(radius), content ? content : static_cast<QWidget*>(frame));
    backdrop->setGeometry(0, 0, host->width(), host->height());
    backdrop->lower();
    backdrop->show();
    if (content) {
        content->setFixedSize(w, h);
        content->move(margin, margin);
        content->show();
        content->raise();
    }
    return frame;
}

int QGlobalFunc::ShadowRingAlpha(int n, int i)
{
    const int alpha = int((n >= 10 ? 50.0 : 40.0) - 15.0 * std::sqrt(double(i)));
    return std::max(alpha, 0);
}

void QGlobalFunc::PaintShadowBorder(QWidget* widget, QPainter* painter, int n, int radius, bool whiteFill,
                                    const QColor& fill)
{
    if (!widget || !painter)
        return;
    const int width = widget->width();
    const int height = widget->height();
    QPainterPath body;
    body.setFillRule(Qt::WindingFill);
    body.addRoundedRect(QRectF(n, n, width - 2 * n, height - 2 * n), radius, radius);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->fillPath(body, whiteFill ? QBrush(Qt::white) : QBrush(fill));
    // The shape follows what the window's children cover: the body in the
    // normal state, the whole window where they fill it. Not while painting.
    if (widget->isWindow() && widget->testAttribute(Qt::WA_TranslucentBackground)) {
        QPointer<QWidget> window(widget);
        QTimer::singleShot(0, widget, [window, n, radius] {
            if (!window)
                return;
            FitWindowShape(window, CoveredBody(window, window->rect().adjusted(n, n, -n, -n)), radius);
        });
    }
    painter->setBrush(Qt::NoBrush);
    for (int i = 0; i < n; ++i) {
        QPainterPath ring;
        ring.setFillRule(Qt::WindingFill);
        ring.addRoundedRect(QRectF(n - i, n - i, width - 2 * (n - i), height - 2 * (n - i)), radius + i, radius + i);
        painter->setPen(QColor(0, 0, 0, ShadowRingAlpha(n, i)));
        painter->drawPath(ring);
    }
}

void QGlobalFunc::StartSizeAnimation(QWidget* widget, const QSize& from, const QSize& to, std::function<void()> done)
{
    if (!widget)
        return;
    auto* animation = new QPropertyAnimation(widget, "size");
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(200);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    QObject::connect(animation, &QPropertyAnimation::finished, animation, [animation, done] {
        if (done)
            done();
        animation->deleteLater();
    });
    animation->start();
}

bool QGlobalFunc::KillProcessByName(const QString& name, bool all)
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return false;
    bool result = true;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (QString::fromWCharArray(entry.szExeFile).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, entry.th32ProcessID);
        if (process) {
            TerminateProcess(process, 0);
            CloseHandle(process);
        } else {
            result = false;
        }
        if (!all)
            break;
    }
    CloseHandle(snapshot);
    return result;
}

const char* const QGlobalFunc::kProxyProbeUrl = "https://www.example.com/";

bool QGlobalFunc::IsUseNetworkProxy()
{
    const QNetworkProxyQuery query(QUrl(QString::fromLatin1(kProxyProbeUrl)), QNetworkProxyQuery::UrlRequest);
    for (const QNetworkProxy& proxy : QNetworkProxyFactory::systemProxyForQuery(query)) {
        qDebug() << "[APP]proxy hostName:" << proxy.hostName() << ",port:" << proxy.port();
        if (!proxy.hostName().isEmpty())
            return true;
    }
    return false;
}
