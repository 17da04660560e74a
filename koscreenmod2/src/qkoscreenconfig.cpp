/*
 * Holds the state shared by the module's windows and passes events between them. Setters store a
 * value first and then emit a signal or call the registered callbacks, so receivers read the new
 * state. Removed people are kept by address in a registry with its own mutex, which lets other
 * code ask about a record without touching it. The rest covers settings, colours, conversion of a
 * widget's place to global coordinates, and writing single video frames to disk.
 */
#include "qkoscreenconfig.h"

#include "cplaywidget.h"
#include "uimsgcallback.h"

#include <QApplication>
#include <QDateTime>
#include <QDesktopWidget>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>
#include <QtDebug>

#include <cmath>

// Q_INIT_RESOURCE cannot be used inside a namespace, so this stays a file-level static function.
static void initModuleResources()
{
    // The images live in this library; a static link would drop them unasked.
    Q_INIT_RESOURCE(koscreenmod2);
}

QKOScreenConfig* QKOScreenConfig::GetInstance()
{
    // First use is on the GUI thread, before any render thread can call in.
    static QKOScreenConfig* instance = new QKOScreenConfig();
    return instance;
}

// applicationDirPath needs the application object, so the first GetInstance call must come after
// that object is created.
QKOScreenConfig::QKOScreenConfig()
    : m_qstrBasePath(QCoreApplication::applicationDirPath())
{
    initModuleResources();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        qInfo() << "screenRect:" << screen->geometry() << ",destRect:" << screen->availableGeometry();
}

int64_t QKOScreenConfig::defaultNowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

void QKOScreenConfig::loadSettings()
{
    loadSettingsFrom(m_qstrBasePath + QStringLiteral("/user_data/sys_ver.ini"));
}

// A missing file or key leaves both switches false. Text values go through toBool: "0", "false"
// and an empty value are false, other text is true.
void QKOScreenConfig::loadSettingsFrom(const QString& file)
{
    QSettings ini(file, QSettings::IniFormat);
    m_bCacheFrame = ini.value(QStringLiteral("version/cache_frame1"), false).toBool();
    m_bShowResolution = ini.value(QStringLiteral("version/show_resolution"), false).toBool();
    qInfo() << "qstrIniFile:" << file << "bShowRes:" << m_bShowResolution.load();
}

void QKOScreenConfig::getLoadingParam()
{
    // Read where it is asked for: two keys of a small file. A detached reader
    // could still be inside Qt while the process tears down, and crash it.
    loadSettings();
}

// The pointer serves as a key and is never dereferenced, so it may belong to a freed record. The
// mutex is not recursive: calling this from the function given to withLiveRecord would deadlock.
bool QKOScreenConfig::testDelPerson(void* pPerson, bool bErase)
{
    std::lock_guard<std::mutex> lock(m_mutexDelRegistry);
    auto it = m_mapDelPerson.find(pPerson);
    if (it == m_mapDelPerson.end())
        return false;
    // Until it is erased, an entry marks its address as removed, even for a new record placed
    // there.
    if (bErase)
        m_mapDelPerson.erase(it);
    return true;
}

void QKOScreenConfig::addDelPerson(void* pPerson)
{
    std::lock_guard<std::mutex> lock(m_mutexDelRegistry);
    m_mapDelPerson.insert(pPerson, pPerson);
}

// Adding the same callback twice keeps one entry, so it is still notified once per event. The map
// takes no ownership.
bool QKOScreenConfig::addCallback(CAbsUIMsgCallback* cb)
{
    m_mapCallback.insert(cb, cb);
    return true;
}

bool QKOScreenConfig::removeCallback(CAbsUIMsgCallback* cb)
{
    return m_mapCallback.remove(cb) > 0;
}

void QKOScreenConfig::notifyAll(uint32_t code, uint64_t wParam, uint64_t lParam)
{
    // A host function may release a module from inside its notification.
    const auto callbacks = m_mapCallback.keys();
    // The keys are a snapshot. A callback removed during the round is skipped by the contains
    // test, and one added during it waits for the next notification.
    for (CAbsUIMsgCallback* cb : callbacks) {
        if (m_mapCallback.contains(cb))
            cb->UIMsgNotify(code, wParam, lParam);
    }
}

void QKOScreenConfig::addSubtitle(int id, int value, const QString& text1, const QString& text2)
{
    m_mapSubtitle[id] = ST_Subtitle{value, text1, text2};
    emit modSignalAddSubtitle();
    // The map is ordered by id, so the lowest id goes first, whatever its age. With ids 1 to 64
    // stored, adding 65 drops 1. Reusing an id replaces its caption and drops nothing.
    while (m_mapSubtitle.size() > static_cast<size_t>(kMaxSubtitles))
        m_mapSubtitle.erase(m_mapSubtitle.begin());
}

void QKOScreenConfig::clearSubtitles()
{
    m_mapSubtitle.clear();
    emit notifyCleanSubtitle();
}

// Captions are cleared on opening as well as on closing. The flag is set first, so receivers of
// the clean signal see the new state.
void QKOScreenConfig::openSubtitle(bool bOpen)
{
    m_bOpenSubtitle = bOpen;
    clearSubtitles();
}

void QKOScreenConfig::setToolbarStatus(const QRect& rc, bool bShow)
{
    // Compared before the member is overwritten. A new rectangle with the same visibility is
    // stored without a signal.
    const bool changed = bShow != m_bToolbarShow;
    m_rcToolbar = rc;
    m_bToolbarShow = bShow;
    if (changed)
        emit notifyToolbar(rc, bShow);
}

// NaN also fails the test and becomes 1.0.
void QKOScreenConfig::setDPIs(double scale1, double scale2)
{
    // A scale of zero or less would divide by zero in the global rectangle.
    m_dScale1 = scale1 > 0 ? scale1 : 1.0;
    m_dScale2 = scale2 > 0 ? scale2 : 1.0;
}

// Emits no signals, not even for the cleared captions. The skin, scales, callbacks, second-screen
// window and registry of removed people are left as they are.
void QKOScreenConfig::resetState()
{
    m_iCurScreenMode = 1;
    m_iPreScreenMode = 1;
    m_pFocusWidget = nullptr;
    m_pMaxWidget = nullptr;
    m_bToolbarShow = true;
    m_bOpenSubtitle = false;
    m_bSelfIsManager = false;
    m_bUserShare = false;
    m_bLocalShare = false;
    m_bSharePause = false;
    m_iPersonCount = 0;
    m_qstrWatermark.clear();
    m_qstrWBShareUserID.clear();
    m_mapSubtitle.clear();
}

QString QKOScreenConfig::getBgColor() const
{
    return m_bNewSkin ? QStringLiteral("#FFFFFF") : QStringLiteral("#2A2E36");
}

QString QKOScreenConfig::getFontColor() const
{
    return m_bNewSkin ? QStringLiteral("#262626") : QStringLiteral("#FFFFFF");
}

QString QKOScreenConfig::getPicInPicBgColor() const
{
    return m_bNewSkin ? QStringLiteral("#FFFFFF") : QStringLiteral("#0C1017");
}

bool QKOScreenConfig::isExtPrimary() const
{
    return m_pDlgExtScreen != nullptr && m_bPrimaryScreen;
}

KORect QKOScreenConfig::globalRectFor(const QPoint& globalTopLeft, const QSize& size, const ScreenGeometry& screens,
                                      double scale1, double scale2)
{
    // Screens whose scaled widths differ by less than 10 count as alike, and the position is then
    // left unshifted.
    const bool alike = std::fabs(scale1 * screens.screen0.width() - scale2 * screens.screen1.width()) < 10;
    int left = globalTopLeft.x();
    if (screens.widgetScreen != 0 && !alike) {
        // Re-expresses the first screen's width in the second screen's scale. With scales 2 and 1,
        // a first screen 1920 wide and the second starting at 1920, r is 2 and the offset 1920 -
        // 3840 = -1920, so x = 2000 becomes 3920: still 80 past the edge, now at 3840. A second
        // screen to the left adds the width instead.
        const double r = scale1 / scale2;
        double offset = screens.screen1.left() - r * screens.screen0.width();
        if (screens.screen1.left() < screens.screen0.left())
            offset = screens.screen1.left() + r * screens.screen0.width();
        left = static_cast<int>(globalTopLeft.x() - offset);
    }
    KORect rc;
    rc.left = left;
    rc.top = globalTopLeft.y();
    // One past the last column, unlike QRect::right(). The size is not scaled.
    rc.right = left + size.width();
    rc.bottom = rc.top + size.height();
    return rc;
}

KORect QKOScreenConfig::getWidgetGlobalRect(QWidget* widget) const
{
    KORect rc{0, 0, 0, 0};
    if (!widget)
        return rc;
    ScreenGeometry screens;
    const auto all = QGuiApplication::screens();
    if (!all.isEmpty())
        screens.screen0 = all.at(0)->geometry();
    if (all.size() > 1)
        screens.screen1 = all.at(1)->geometry();
    const QPoint topLeft = widget->mapToGlobal(QPoint(0, 0));
    // The widget's centre decides its screen, so one straddling two screens belongs to the one
    // under its middle. A centre on no screen counts as screen 0.
    QScreen* on = QGuiApplication::screenAt(topLeft + QPoint(widget->width() / 2, widget->height() / 2));
    screens.widgetScreen = on ? std::max(0, static_cast<int>(all.indexOf(on))) : 0;
    rc = globalRectFor(topLeft, widget->size(), screens, m_dScale1, m_dScale2);
    if (auto* tile = qobject_cast<CPlayWidget*>(widget))
        tile->getVideoRect(rc);
    return rc;
}

namespace {

// Other characters are dropped, not replaced: "Ann/../b" becomes "Annb". Different names can
// therefore end up equal, and a name in another script can end up empty.
QString safeNamePart(const QString& in)
{
    QString out;
    for (QChar c : in) {
        const ushort u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '-')
            out.append(c);
    }
    return out;
}

} // namespace

QString QKOScreenConfig::dumpFileName(const QString& userID, const QString& userName, uint32_t w, uint32_t h)
{
    return QStringLiteral("(%1)%2_%3x%4.yuv").arg(safeNamePart(userName), safeNamePart(userID)).arg(w).arg(h);
}

bool QKOScreenConfig::dumpFrame(const QString& userID, const QString& userName, const KoCloudRTCVideoFrameQT* frame)
{
    if (!frame || !frame->data)
        return false;
    const QString folder = m_qstrBasePath + QStringLiteral("/log/tmpFrame");
    // canonicalFilePath is empty for a path that does not exist, which is how a missing folder is
    // noticed.
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    if (canonicalFolder.isEmpty())
        return false;   // the folder is never created here
    const QString path = canonicalFolder + QLatin1Char('/') + dumpFileName(userID, userName, frame->width, frame->height);
    // The name holds no separator, but a link planted in the folder could
    // still lead elsewhere.
    const QFileInfo target(path);
    if (target.isSymLink() || QFileInfo(target.absolutePath()).canonicalFilePath() != canonicalFolder)
        return false;
    QFile file(path);
    // Truncating means a later frame with the same name, ID and size replaces the earlier one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(reinterpret_cast<const char*>(frame->data), frame->length);
    return true;
}
