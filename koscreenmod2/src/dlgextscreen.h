/*
 * Declares the second-screen dialog, whose slots and updatePersonInfo run against one tile and one
 * record, while playFrame is the entry for render threads.
 */
#pragma once

#include <KOScreenMod2/koscreentypes.h>

#include <QDialog>

class CPlayWidget;
struct tagPersonInfo;
using ST_PersonInfo = tagPersonInfo;

// The second-screen window: one tile showing the person the host chooses.
class QDlgExtScreen final : public QDialog {
    Q_OBJECT
public:
    explicit QDlgExtScreen(QWidget* parent);
    ~QDlgExtScreen() override;

    // True when the record was created or changed. A call with another user ID frees the old
    // record.
    bool updatePersonInfo(void* pUserData, const QString& qstrUserID, bool bSelf, int iRoleType,
                          const QString& qstrName, int iFaceColor);
    // Render thread, under the play mutex.
    int playFrame(KoCloudRTCVideoFrameQT* frame);
    // Valid until the person is replaced or the window is destroyed, so it should not be kept.
    tagPersonInfo* personInfo() const { return m_pPersonInfo; }
    CPlayWidget* tile() const { return m_pPlayWidget; }

signals:
    // Emitted from playFrame on the render thread and received by onExtHasFrame on the GUI thread.
    void sigExtHasFrame(int iWidth, int iHeight);

public slots:
    void onExtPlayWidgetLBtnClick(CPlayWidget*);
    void onExtPreview(QString qstrUserID, bool bPreview);
    void onUpdateExtPersonInfo(ST_PersonInfo* pPerson);
    void onExtHasFrame(int iWidth, int iHeight);
    bool slotExtSetPersonInfo(void* pUserData, QString qstrUserID, bool bSelf, int iRoleType, QString qstrName,
                              int iFaceColor);
    bool slotExtSetAllLook(bool bLook);
    bool slotExtSetLockLook(bool bLock);
    bool slotExtSetMute(bool bMute);
    bool slotExtSetVolume(QString qstrUserID, int iVolume);
    bool slotExtSetPreview(bool bPreview);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    CPlayWidget* m_pPlayWidget = nullptr;
    // Owned: created in updatePersonInfo, deleted there or in the destructor.
    tagPersonInfo* m_pPersonInfo = nullptr;
};
