/*
 * Paints and runs the microphone, speaker and camera menus from one base class whose behaviour is
 * switched by m_kind. Rebuild() turns the device records into m_mapItems, sizes the window and
 * decides which item is current; paintEvent() draws those items and mousePressEvent() hit-tests
 * them. A click that changes the choice goes through SaveCurrent(), which stores it and then emits
 * a hub signal, and the subclass constructors have connected that signal back to Rebuild(). The
 * stored settings therefore have to be written before the signal goes out, because the rebuild
 * reads the marks back from them.
 */
#include "popmenudevicelist.h"

#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "meetingroom/roomcontrolsresources.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/kortchelper.h>

#include <QCoreApplication>
#include <QDebug>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kWidth = 344;     // px
constexpr int kItemHeight = 35; // px
// Rebuild() adds kItemHeight before it places an item, so the first row starts at 20 + 35 = 55,
// below the title.
constexpr int kFirstY = 20;     // px, the first item lies one step below
constexpr int kNameWidth = 266; // px, names are elided beyond

struct KindTexts {
    const char* className;
    const char* title;
    const char* settings;
    const char* icon;
};

// Camera leaves the switch for the final return, so each kind yields a full set. The texts are
// UTF-8 literals and have to be decoded with fromUtf8() when drawn; the class names are plain
// ASCII.
KindTexts TextsOf(PopMenuDeviceList::Kind kind)
{
    switch (kind) {
    case PopMenuDeviceList::Mic:
        return {"PopMenuMicListClass", "选择麦克风", "音频设置", ":/Image/VideoSvg/audio_settings.svg"};
    case PopMenuDeviceList::Speaker:
        return {"PopMenuSpeakListClass", "选择扬声器", "音频设置", ":/Image/VideoSvg/audio_settings.svg"};
    case PopMenuDeviceList::Camera:
        break;
    }
    return {"PopMenuCameraListClass", "选择摄像头", "视频设置", ":/Image/VideoSvg/video_settings.svg"};
}

QFont MenuFont()
{
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(14);
    return font;
}
} // namespace

// The list stays empty until the first Rebuild(), which the constructor does not call; the height
// set here lasts only until then. TextsOf() is used for the object name, title and icon because
// the kind is already known, while the subclass is not yet constructed.
PopMenuDeviceList::PopMenuDeviceList(Kind kind, QWidget* parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_nCurSel(kind == Camera ? 0 : -1)
{
    InitRoomControlsResources();
    const KindTexts texts = TextsOf(kind);
    if (objectName().isEmpty())
        setObjectName(QLatin1String(texts.className));
    // "PopMenuMicListClass" becomes "PopMenuMicList"; the full name serves as the translation
    // context and the short one as the text to look up.
    const QString title = QString::fromLatin1(texts.className).chopped(5); // without "Class"
    setWindowTitle(QCoreApplication::translate(texts.className, title.toUtf8().constData()));
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // Without tracking, move events arrive only while a button is held, and the settings row would
    // not light up on a plain hover.
    setMouseTracking(true);
    // The menu must be able to take the focus, since losing it is what dismisses the menu in
    // focusOutEvent().
    setFocusPolicy(Qt::StrongFocus);
    resize(kWidth, 261);
    QGlobalFunc::GetSvgImage(QLatin1String(texts.icon), 40, 40, m_imgSettings, false);
}

// The connection is made in the subclass because RefreshDeviceList() is its slot. It also receives
// the signal this menu emits itself; Rebuild() never saves, so that does not loop.
PopMenuMicList::PopMenuMicList(QWidget* parent)
    : PopMenuDeviceList(Mic, parent)
{
    connect(QGlobalData::Instance(), &QGlobalData::sigHadRefreshMicDevices, this, &PopMenuMicList::RefreshDeviceList);
}

PopMenuSpeakList::PopMenuSpeakList(QWidget* parent)
    : PopMenuDeviceList(Speaker, parent)
{
    connect(QGlobalData::Instance(), &QGlobalData::sigHadRefreshSpeakDevices, this,
            &PopMenuSpeakList::RefreshDeviceList);
}

PopMenuCameraList::PopMenuCameraList(QWidget* parent)
    : PopMenuDeviceList(Camera, parent)
{
    connect(QGlobalData::Instance(), &QGlobalData::sigHadRefreshCameraDevices, this,
            &PopMenuCameraList::RefreshDeviceList);
}

// Returns a copy, so callers can keep their records while the helper refreshes its own list.
// Positions in it are the indexes that m_nCurSel and the map keys use.
std::vector<RTCDeviceRecord> PopMenuDeviceList::Records() const
{
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    switch (m_kind) {
    case Mic:
        return rtc.m_vecMicDevices;
    case Speaker:
        return rtc.m_vecSpeakerDevices;
    case Camera:
        break;
    }
    return rtc.GetCameraList();
}

// Recreates the items with keys 0 to n-1 in record order. A microphone or speaker list takes the
// first match as current and falls back to item 0 when nothing matches; a camera list has no such
// fallback.
void PopMenuDeviceList::Rebuild()
{
    // Cameras are enumerated again before the records are read; the other two kinds use the lists
    // the helper already holds.
    if (m_kind == Camera)
        CKoRTCHelper::GetInstance().RefreshCameraListInfo();
    CGlobal& global = CGlobal::Instance();
    const std::vector<RTCDeviceRecord> records = Records();
    m_mapItems.clear();
    int y = kFirstY;
    bool matched = false;
    for (int k = 0; k < int(records.size()); ++k) {
        const RTCDeviceRecord& record = records[size_t(k)];
        y += kItemHeight;
        DeviceMenuItem item;
        item.index = k;
        item.rect = QRect(24, y, 220, kItemHeight);
        item.name = QString::fromStdString(record.strName);
        item.id = record.strId;
        const QString id = QString::fromStdString(record.strId);
        switch (m_kind) {
        case Mic:
            // A microphone has to match in both name and id, so two devices with the same name are
            // told apart. The matched flag keeps the mark on a single item.
            item.marked = !matched && item.name == global.GetAudioInput() && id == global.GetAudioRealInputID();
            break;
        case Speaker:
            item.marked = !matched && item.name == global.GetAudioOutput();
            break;
        case Camera:
            // Every item with the stored id; the last one is current.
            item.marked = id == global.m_qstrSelectCameraID;
            break;
        }
        if (item.marked) {
            m_nCurSel = k;
            matched = true;
        }
        m_mapItems.insert(k, item);
    }
    if (!matched) {
        if (m_kind == Camera) {
            // No camera is the stored one: none is current, so a click on
            // any of them is a change and is stored.
            m_nCurSel = -1;
        } else {
            m_strCurDeviceID.clear();
            if (!m_mapItems.isEmpty()) {
                m_strCurDeviceID = m_mapItems[0].id;
                m_nCurSel = 0;
                m_mapItems[0].marked = true;
            } else {
                m_nCurSel = -1;
            }
        }
    }
    // After n items y is 20 + 35n, so the height is 122 + 35n, the same as HeightForItems(): three
    // devices give y = 125 and a height of 227.
    resize(kWidth, y + 102);
    UpdateSettingsRect();
    update();
}

// Repeats the geometry of paintEvent() so that clicks hit the right row before the next repaint.
// For a height of 227 the panel ends at 215, s is 159 and the row starts at 172. Change both
// places together.
void PopMenuDeviceList::UpdateSettingsRect()
{
    const int panelBottom = 12 + (height() - 24); // bottom edge of the panel
    const int s = panelBottom - 56;
    m_rcSettings = QRect(20, s + 13, width() - 40, 36);
}

// Stores the device at m_nCurSel and announces it. The records are fetched anew, so the index is
// checked against the current list, and an index of -1 or one past the end stores nothing and
// sends no signal.
void PopMenuDeviceList::SaveCurrent()
{
    CGlobal& global = CGlobal::Instance();
    QGlobalData* hub = QGlobalData::Instance();
    if (m_kind == Camera) {
        qDebug() << "[APP]PopMenuCameraList::SaveCurrentVideo index:" << m_nCurSel;
        CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
        const std::vector<RTCDeviceRecord> cameras = rtc.GetCameraList();
        if (m_nCurSel < 0 || cameras.empty() || m_nCurSel >= int(cameras.size()))
            return;
        // The camera takes effect here, by index, before its id is stored. The id is what
        // Rebuild() matches afterwards.
        rtc.ReStartCameraIfNeeded(m_nCurSel);
        global.m_qstrSelectCameraID = QString::fromStdString(cameras[size_t(m_nCurSel)].strId);
        global.SaveLocalVideoSelectCamera();
        emit hub->sigHadRefreshCameraDevices();
        return;
    }
    const std::vector<RTCDeviceRecord> records = Records();
    if (m_nCurSel < 0 || m_nCurSel >= int(records.size()))
        return;
    const RTCDeviceRecord& record = records[size_t(m_nCurSel)];
    const QString name = QString::fromStdString(record.strName);
    const QString id = QString::fromStdString(record.strId);
    if (m_kind == Mic) {
        global.SetAudioInput(name);
        global.SaveLocalAudioInput();
        global.SetAudioRealInputID(id);
        qDebug() << "SaveCurrentMic strMicName:" << name << ",m_nCurSelMic:" << m_nCurSel;
        // Name and real id are both set by now; a rebuild triggered by this signal compares the
        // two.
        emit hub->sigHadRefreshMicDevices();
    } else {
        global.SetAudioOutput(name);
        global.SaveLocalAudioOutput();
        global.SetAudioRealOutputID(id);
        emit hub->sigHadRefreshSpeakDevices();
    }
}

// The settings row is tested first and ends the handling. A press outside the row and the items
// only repaints.
void PopMenuDeviceList::mousePressEvent(QMouseEvent* event)
{
    if (m_rcSettings.contains(event->pos())) {
        emit sigBtnSettingsClicked();
        emit sigCloseDialog();
        return;
    }
    for (auto it = m_mapItems.begin(); it != m_mapItems.end(); ++it) {
        DeviceMenuItem& item = it.value();
        if (!item.rect.contains(event->pos()))
            continue;
        item.marked = true;
        // For microphones and speakers the id counts as well as the position, so another device
        // that has moved to the same index is still a change.
        const bool changed = m_kind == Camera ? item.index != m_nCurSel
                                              : (item.id != m_strCurDeviceID || item.index != m_nCurSel);
        if (changed) {
            // contains() guards the operator[] below, which would insert a default item for a
            // missing key such as -1.
            if (m_mapItems.contains(m_nCurSel) && m_nCurSel != item.index)
                m_mapItems[m_nCurSel].marked = false;
            m_nCurSel = item.index;
            if (m_kind != Camera)
                m_strCurDeviceID = item.id;
            SaveCurrent(); // announces the choice: the items are rebuilt
        }
        // The rebuild may have cleared the map, so neither item nor the iterator can be used after
        // SaveCurrent(); the loop has to end here.
        break;
    }
    update();
}

void PopMenuDeviceList::mouseMoveEvent(QMouseEvent* event)
{
    m_bSettingsHover = m_rcSettings.contains(event->pos());
    update();
}

// Hides the menu first and then tells the owner, so a click elsewhere dismisses it without storing
// anything.
void PopMenuDeviceList::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    hide();
    emit sigCloseDialog();
}

void PopMenuDeviceList::paintEvent(QPaintEvent*)
{
    const KindTexts texts = TextsOf(m_kind);
    const int w = width();
    const int h = height();
    QPainter painter(this);
    QGlobalFunc::PaintShadowBorder(this, &painter, 12, 8, false, QColor(61, 69, 64));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(MenuFont());
    const QRect panel(12, 12, w - 24, h - 24);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(QStringLiteral("#32363D")));
    painter.drawRoundedRect(panel, 8, 8);
    painter.setPen(QColor(QStringLiteral("#BCBDBF")));
    painter.drawText(QRect(29, 27, 200, 30), Qt::AlignLeft, QString::fromUtf8(texts.title));

    for (const DeviceMenuItem& item : qAsConst(m_mapItems)) {
        const int t = item.rect.top();
        if (item.marked) {
            painter.setPen(QColor(QStringLiteral("#1681FF")));
            painter.setBrush(QColor(QStringLiteral("#1681FF")));
            // The marked radio is a filled 16 px circle with an 8 px white one inside it, inset by
            // 4 px on each side.
            painter.drawEllipse(QRect(28, t + 5, 16, 16));
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(QStringLiteral("#FFFFFF")));
            painter.drawEllipse(QRect(32, t + 9, 8, 8));
        } else {
            painter.setPen(QColor(QStringLiteral("#BCBDBF")));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(QRect(28, t + 5, 16, 16));
        }
        painter.setPen(QColor(QStringLiteral("#E6E9ED")));
        painter.drawText(QRect(53, t, kNameWidth, 25), Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(item.name, Qt::ElideRight, kNameWidth));
    }

    const int s = panel.bottom() + 1 - 56;
    // Antialiasing is switched off for the one-pixel separator, which would otherwise blur across
    // two rows, and back on for the rounded hover box.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QColor(0xE6, 0xE9, 0xED, 0x14));
    painter.drawLine(panel.left() + 16, s + 4, panel.right() + 1 - 16, s + 4);
    painter.setRenderHint(QPainter::Antialiasing);
    m_rcSettings = QRect(20, s + 13, w - 40, 36);
    if (m_bSettingsHover) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(QStringLiteral("#43474E")));
        painter.drawRoundedRect(m_rcSettings, 4, 4);
    }
    painter.drawImage(QRect(28, s + 22, 20, 20), m_imgSettings);
    painter.setPen(QColor(QStringLiteral("#E6E9ED")));
    painter.drawText(QRect(54, s + 18, 200, 25), Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(texts.settings));
}
