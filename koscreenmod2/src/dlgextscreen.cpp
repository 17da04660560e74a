/*
 * Runs the second-screen window, which owns one tile and a person record of its own, apart from
 * the main window's. Signals of the shared configuration object reach slots that write the record
 * and then refresh the tile. Frames take another path: a render thread copies them into the
 * record's slot and signals the GUI thread, which marks the stream as running. Replacing or
 * freeing the record happens under the play mutex, which is what lets the render thread look at
 * it.
 */
#include "dlgextscreen.h"

#include "cplaywidget.h"
#include "personinfo.h"
#include "qkoscreenconfig.h"

#include <QtDebug>

namespace {
QKOScreenConfig* cfg() { return QKOScreenConfig::GetInstance(); }
} // namespace

QDlgExtScreen::QDlgExtScreen(QWidget* parent)
    : QDialog(parent)
{
    setWindowFlags(Qt::FramelessWindowHint);
    m_pPlayWidget = new CPlayWidget(this);
    m_pPlayWidget->setExtScreenTile(true);
    QKOScreenConfig* c = cfg();
    connect(m_pPlayWidget, &CPlayWidget::mouseLClick, this, &QDlgExtScreen::onExtPlayWidgetLBtnClick);
    // A share shown here is annotated here: its picture's first place (or a
    // new shape's) is told to the host as the main window's share tile tells
    // its moves, else the layer keeps the empty place it had before.
    connect(m_pPlayWidget, &CPlayWidget::videoAreaChanged, this, [this] {
        if (isVisible() && m_pPersonInfo && koscreen::isShareUserID(m_pPersonInfo->userID))
            cfg()->notifyAll(SCREEN_NOTIFY_SHARE_SMALL_WND, 0, 0);
    });
    connect(c, &QKOScreenConfig::notifyExtPreview, this, &QDlgExtScreen::onExtPreview);
    connect(c, &QKOScreenConfig::notifyExtPersonInfo, this, &QDlgExtScreen::onUpdateExtPersonInfo);
    connect(this, &QDlgExtScreen::sigExtHasFrame, this, &QDlgExtScreen::onExtHasFrame);
    connect(c, &QKOScreenConfig::sigExtSetPersonInfo, this, &QDlgExtScreen::slotExtSetPersonInfo);
    connect(c, &QKOScreenConfig::sigExtSetAllLook, this, &QDlgExtScreen::slotExtSetAllLook);
    connect(c, &QKOScreenConfig::sigExtSetLockLook, this, &QDlgExtScreen::slotExtSetLockLook);
    connect(c, &QKOScreenConfig::sigExtSetMute, this, &QDlgExtScreen::slotExtSetMute);
    connect(c, &QKOScreenConfig::sigExtSetVolume, this, &QDlgExtScreen::slotExtSetVolume);
    connect(c, &QKOScreenConfig::sigExtSetPreview, this, &QDlgExtScreen::slotExtSetPreview);
    connect(c, &QKOScreenConfig::modSignalSetSharePause, this, [this] { m_pPlayWidget->updateInfo(); });
    connect(c, &QKOScreenConfig::modSignalSetShareWatermark, this, [this] { m_pPlayWidget->updateInfo(); });
    // Status 1 is the state without frames; the next frame notice sets it back to 2 and refreshes
    // the tile.
    connect(c, &QKOScreenConfig::sigScreenModReset, this, [this] {
        if (m_pPersonInfo)
            m_pPersonInfo->eStreamStatus = 1;
    });
}

QDlgExtScreen::~QDlgExtScreen()
{
    qInfo() << "~QDlgExtScreen";
    QKOScreenConfig* c = cfg();
    {
        // Tile and record go in one locked stretch, because playFrame tests the record alone
        // before it uses the tile. The tile is deleted first since it still points to the record.
        std::lock_guard<std::recursive_mutex> lock(c->m_mutexPlay);
        delete m_pPlayWidget;
        m_pPlayWidget = nullptr;
        if (m_pPersonInfo) {
            c->m_qstrExtUserID = QStringLiteral("@");
            c->addDelPerson(m_pPersonInfo);
            delete m_pPersonInfo;
            m_pPersonInfo = nullptr;
        }
    }
    // Another window may have been registered in the meantime; its entry must stay.
    if (c->m_pDlgExtScreen == this)
        c->m_pDlgExtScreen = nullptr;
}

// Returns true when the record was created or altered, false when nothing differs or there is no
// user data. Another user ID replaces the whole record, and with it the frame slot, so the
// previous person's picture cannot appear under the new name.
bool QDlgExtScreen::updatePersonInfo(void* pUserData, const QString& qstrUserID, bool bSelf, int iRoleType,
                                     const QString& qstrName, int iFaceColor)
{
    QKOScreenConfig* c = cfg();
    std::lock_guard<std::recursive_mutex> lock(c->m_mutexPlay);
    if (m_pPersonInfo) {
        qInfo() << "Ext UpdatePersonInfo,userID1:" << qstrUserID;
        if (m_pPersonInfo->userID != qstrUserID) {
            c->addDelPerson(m_pPersonInfo);
            delete m_pPersonInfo;
            m_pPersonInfo = nullptr;
        } else if (m_pPersonInfo->bSelf == bSelf && m_pPersonInfo->iRoleType == iRoleType
                   && m_pPersonInfo->userName == qstrName && m_pPersonInfo->iFaceColor == iFaceColor) {
            return false;
        }
    }
    if (!pUserData) {
        c->m_qstrExtUserID.clear();
        qInfo() << "pUserData==nullptr";
        return false;
    }
    const bool isNew = !m_pPersonInfo;
    if (isNew) {
        qInfo() << "Ext UpdatePersonInfo,userID2:" << qstrUserID;
        m_pPersonInfo = new tagPersonInfo;
        // The allocator may hand out the address of a freed record again, and such addresses were
        // given to addDelPerson, so the new one is passed on before the record is used.
        c->testDelPerson(m_pPersonInfo, true);
    }
    tagPersonInfo* p = m_pPersonInfo;
    p->userID = qstrUserID;
    p->userName = qstrName;
    p->bSelf = bSelf;
    p->iRoleType = iRoleType;
    p->pUserData = pUserData;
    p->pWidget = m_pPlayWidget;
    p->iFaceColor = iFaceColor;
    c->m_qstrExtUserID = qstrUserID;
    // A new record has to be bound to the tile and laid out; a known one is bound already and
    // needs just the refresh.
    if (isNew) {
        m_pPlayWidget->setPersonData(p);
        m_pPlayWidget->setGeometry(rect());
        m_pPlayWidget->hide();
        m_pPlayWidget->showTile();
        qInfo() << "Ext UpdatePersonInfo,userID3:" << qstrUserID;
    } else {
        m_pPlayWidget->updateInfo();
    }
    return true;
}

// Returns 1 when the frame was copied into the slot, and 0 when there is no record, the tile is
// bound to another one or the copy failed.
int QDlgExtScreen::playFrame(KoCloudRTCVideoFrameQT* frame)
{
    // Render thread. The record is replaced and freed under the play mutex:
    // it is held to find the record's slot and to notify, not for the copy.
    QKOScreenConfig* c = cfg();
    // Shared ownership keeps the slot alive through the unlocked copy, even if the GUI thread
    // frees the record meanwhile.
    std::shared_ptr<koscreen::FrameSlot> slot;
    {
        std::lock_guard<std::recursive_mutex> lock(c->m_mutexPlay);
        if (!m_pPersonInfo || m_pPlayWidget->boundPerson() != m_pPersonInfo)
            return 0;
        slot = m_pPersonInfo->frames;
    }
    if (koscreen::handOver(*slot, *frame) != koscreen::CopyResult::Copied)
        return 0;
    // Locked again because the tile may have been deleted during the copy.
    std::lock_guard<std::recursive_mutex> lock(c->m_mutexPlay);
    if (m_pPlayWidget)
        emit m_pPlayWidget->notifyRender();
    // Carries the engine frame's size, even if the slot kept a smaller picture. The receiver lives
    // in the GUI thread, so the call is queued and may arrive late.
    emit sigExtHasFrame(static_cast<int>(frame->width), static_cast<int>(frame->height));
    return 1;
}

void QDlgExtScreen::onExtPlayWidgetLBtnClick(CPlayWidget*)
{
    emit cfg()->notifyClickExtPlayWidget(this);
}

// The notice can name someone other than the person shown here, hence the ID test.
void QDlgExtScreen::onExtPreview(QString qstrUserID, bool bPreview)
{
    if (m_pPersonInfo && m_pPersonInfo->userID == qstrUserID)
        slotExtSetPreview(bPreview);
}

// Takes over name, role and similar fields; volume, mute, look and preview states keep what the
// slots below have set.
void QDlgExtScreen::onUpdateExtPersonInfo(ST_PersonInfo* pPerson)
{
    if (!pPerson || !m_pPersonInfo || pPerson->userID != m_pPersonInfo->userID)
        return;
    m_pPersonInfo->userName = pPerson->userName;
    m_pPersonInfo->bSelf = pPerson->bSelf;
    m_pPersonInfo->iRoleType = pPerson->iRoleType;
    m_pPersonInfo->iFaceColor = pPerson->iFaceColor;
    m_pPersonInfo->bHasMic = pPerson->bHasMic;
    m_pPlayWidget->updateInfo();
    if (m_pPlayWidget->isVisible())
        m_pPlayWidget->showTile();
}

void QDlgExtScreen::onExtHasFrame(int iWidth, int iHeight)
{
    // The notice of a frame played before the camera closed can come after.
    if (!m_pPersonInfo || !m_pPersonInfo->bPreview)
        return;
    const int old = m_pPersonInfo->eStreamStatus;
    m_pPersonInfo->eStreamStatus = 2;
    // The size is compared here but not stored. A steady stream of one size therefore causes no
    // refresh for each frame.
    const bool changed = uint32_t(iWidth) != m_pPersonInfo->iWidth || uint32_t(iHeight) != m_pPersonInfo->iHeight;
    if (changed || old != 2)
        m_pPlayWidget->updateInfo();
}

bool QDlgExtScreen::slotExtSetPersonInfo(void* pUserData, QString qstrUserID, bool bSelf, int iRoleType,
                                         QString qstrName, int iFaceColor)
{
    return updatePersonInfo(pUserData, qstrUserID, bSelf, iRoleType, qstrName, iFaceColor);
}

// All-look and lock-look exclude each other: setting either clears the other, even when the
// argument is false. Turning all-look off on a locked person thus also drops the lock.
bool QDlgExtScreen::slotExtSetAllLook(bool bLook)
{
    if (!m_pPersonInfo)
        return false;
    m_pPersonInfo->bLockLook = false;
    m_pPersonInfo->bAllLook = bLook;
    m_pPlayWidget->updateInfo();
    return true;
}

bool QDlgExtScreen::slotExtSetLockLook(bool bLock)
{
    if (!m_pPersonInfo)
        return false;
    m_pPersonInfo->bAllLook = false;
    m_pPersonInfo->bLockLook = bLock;
    m_pPlayWidget->updateInfo();
    return true;
}

bool QDlgExtScreen::slotExtSetMute(bool bMute)
{
    if (!m_pPersonInfo)
        return false;
    m_pPersonInfo->bMute = bMute;
    m_pPlayWidget->updateInfo();
    return true;
}

// Unlike the mute and look slots, which act on whoever is shown, this one names its user and is
// ignored for others.
bool QDlgExtScreen::slotExtSetVolume(QString qstrUserID, int iVolume)
{
    if (!m_pPersonInfo || qstrUserID != m_pPersonInfo->userID)
        return false;
    m_pPersonInfo->iVolume = iVolume;
    m_pPlayWidget->updateInfo();
    return true;
}

// Switching on leaves the status alone, so the tile waits for onExtHasFrame to set 2. Switching
// off also makes that slot drop late notices.
bool QDlgExtScreen::slotExtSetPreview(bool bPreview)
{
    if (!m_pPersonInfo)
        return false;
    m_pPersonInfo->bPreview = bPreview;
    // A closed camera leaves its last picture in the tile: until frames come
    // again the avatar shows, not that picture.
    if (!bPreview)
        m_pPersonInfo->eStreamStatus = 1;
    m_pPlayWidget->updateInfo();
    return true;
}

// The tile always fills the window, so it gets its new geometry before it is laid out.
void QDlgExtScreen::resizeEvent(QResizeEvent* event)
{
    m_pPlayWidget->setGeometry(rect());
    m_pPlayWidget->showTile();
    QDialog::resizeEvent(event);
}

void QDlgExtScreen::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_pPlayWidget->updateInfo();
}
