/*
 * Answers questions about the displays from Qt's current screen list and hands out the source the
 * rest of the program should ask. Current prefers a registered source and otherwise creates one
 * shared plain source on first need. Screens are read afresh on each call, so no cached geometry
 * has to be kept up to date.
 */
#include "dualscreensource.h"

#include "qglobaldata.h"
#include "qglobalfunc.h"

#include <QDebug>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

namespace {
// Turns null by itself when the registered source is destroyed, so Current then falls back without
// an explicit SetCurrent(nullptr).
QPointer<DualScreenSource> g_registered;
} // namespace

DualScreenSource::DualScreenSource(QObject* parent) : QObject(parent) {}

DualScreenSource::~DualScreenSource() = default;

bool DualScreenSource::IsHasDulScreen() const
{
    return QGuiApplication::screens().size() > 1;
}

bool DualScreenSource::IsDualScreenMode() const
{
    return false;
}

void DualScreenSource::SetUserDualMode(bool on)
{
    if (on)
        qDebug() << "[APP]dual screen mode is not available without the second-display manager";
    emit QGlobalData::Instance()->sigSwitchDualMode(false);
}

QList<QRect> DualScreenSource::GetScreenQRects()
{
    QList<QRect> rects;
    if (QScreen* primary = QGuiApplication::primaryScreen())
        rects << primary->geometry();
    // The primary was added above and is skipped here, so it is not listed twice.
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != QGuiApplication::primaryScreen())
            rects << screen->geometry();
    return rects;
}

QRect DualScreenSource::GetSecondScreenRect()
{
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != QGuiApplication::primaryScreen())
            return screen->availableGeometry();
    return QRect();
}

double DualScreenSource::PrimaryScaleFactor() const
{
    return QGlobalFunc::GetScreenScale();
}

DualScreenSource* DualScreenSource::Current()
{
    if (g_registered)
        return g_registered.data();
    // Built once and owned by qApp, so the application object must exist before the first call.
    static DualScreenSource* plain = [] {
        auto* source = new DualScreenSource(qApp);
        connect(qApp, &QGuiApplication::screenAdded, source, &DualScreenSource::sgScreenChanged);
        connect(qApp, &QGuiApplication::screenRemoved, source, &DualScreenSource::sgScreenChanged);
        return source;
    }();
    return plain;
}

void DualScreenSource::SetCurrent(DualScreenSource* source)
{
    g_registered = source;
}
