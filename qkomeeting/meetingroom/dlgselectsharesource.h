#pragma once
// The share source dialog: every display with a still picture, the
// whiteboard, the capture device ("HDMI") and every shareable window with
// the engine's live thumbnail. "确定" asks the server for permission to
// share the chosen source; the room starts the share when the answer comes
// and asks the dialog what was chosen.

#include <KoRTCEngine/IKoCloudRTCEngine.h>

#include <QDialog>
#include <QPointer>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QString>

#include <vector>

class QGridLayout;
class QLabel;
class QPushButton;
class QFrame;
class UScrollArea;
class DlgSelectVCDSource;

// What a share request obtained; also the share type passed on.
enum ShareSourceType {
    ShareSource_None = 0,
    ShareSource_Screen = 1,
    ShareSource_Window = 2,
    ShareSource_Whiteboard = 3,
    ShareSource_Hdmi = 7,
};

struct ShareScreenItem {
    int index = 0; // the display's index in the engine's list (= its grid position)
    QRect rect;
    QString name;
    QPixmap pixmap;
};

struct ShareWindowItem {
    KoWindowHandle hwnd = 0;
    int attribute = 0;
    QString title;
    QRect rect;
    int position = 0; // grid position of the window's item
    QPixmap pixmap;
};

class DlgSelectShareSource : public QDialog {
    Q_OBJECT
public:
    explicit DlgSelectShareSource(QWidget* parent);
    ~DlgSelectShareSource() override;

    QWidget* add(const QString& text, QPixmap* pixmap, bool isIcon, bool scaled);
    void RefreshSources(double scrollFraction);
    void ResetItemStyle(int position);
    int RequestShare();

    // For the room.
    void HandleDragEvent(QEvent* event);
    bool IsVCDSettingVisible() const;
    void EmitShareSelectConfirm();
    bool IsHDMISelected() const { return m_iLastResult == ShareSource_Hdmi; }
    ShareWindowItem* GetSelectedWindowItem() const;
    ShareScreenItem* GetChosenScreenItem() const;

    int CurrentSelection() const { return m_iCurSel; }
    int LastResult() const { return m_iLastResult; }
    int ItemCount() const { return m_listItems.size(); }
    QWidget* Item(int position) const;
    QLabel* Caption(QWidget* item) const;
    int WhiteboardPosition() const { return m_iWhiteboardPos; }
    int HdmiPosition() const { return m_iHdmiPos; }
    // The windows the engine draws the live window pictures into.
    const std::vector<KoWindowHandle>& PictureWindows() const { return m_vecPictureWindows; }
    const std::vector<ShareWindowItem*>& WindowItems() const { return m_vecWindowItems; }
    const std::vector<ShareScreenItem*>& ScreenItems() const { return m_vecScreenItems; }

public slots:
    void on_pushButtonScreenShareOk_clicked();
    void on_pushButtonScreenShareCancel_clicked();
    void on_pushButtonClose_clicked();
    void on_pushButtonSmoothFirst_clicked(bool bChecked);
    void on_pbShareAudio_clicked(bool bChecked);
    void on_pushButtonVCDSetting_clicked();
    void on_scrollTo(int pos, int max);
    void onClickMacBtn(int iBtnType, QPushButton* pMacBtn);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildForm();
    void ClearItems();
    void DeleteRecords();
    void SelectFirstItem();
    void OnItemClicked(QWidget* item);
    void CloseAndReset();
    void PlacePictures();
    void ShowFailure(const QString& text);
    static QString OptionLook(bool checked);
    int ScreenNumber() const;

    // The form.
    QFrame* frameShareScreen = nullptr;
    QPushButton* pushButtonClose = nullptr;
    QLabel* labelScreenShareTitle = nullptr;
    UScrollArea* scrollAreaScreenShare = nullptr;
    QWidget* scrollAreaWidgetContents = nullptr;
    QPushButton* pushButtonScreenShareCancel = nullptr;
    QPushButton* pushButtonScreenShareOk = nullptr;
    QPushButton* pbShareAudio = nullptr;
    QLabel* label_share_audio = nullptr;
    QPushButton* pushButtonSmoothFirst = nullptr;
    QLabel* label_custom_order = nullptr;
    QPushButton* pushButtonVCDSetting = nullptr;
    DlgSelectVCDSource* VCDSourceDialog();
    DlgSelectVCDSource* m_pDlgVCDSource = nullptr; // the capture source settings, a child

    QList<QWidget*> m_listItems;
    QList<QLabel*> m_listCaptions;
    std::vector<ShareWindowItem*> m_vecWindowItems;
    std::vector<ShareScreenItem*> m_vecScreenItems;
    std::vector<KoWindowHandle> m_vecPictureWindows;
    std::vector<std::pair<QPointer<QWidget>, KoWindowHandle>> m_vecPendingPictures;
    int m_iPictureGeneration = 0;
    int m_iCurSel = 0;
    int m_iChosenScreen = 0;
    int m_iChosenWindow = 0;
    QGridLayout* m_pGrid = nullptr;
    int m_iWhiteboardPos = -1;
    int m_iHdmiPos = -1;
    double m_dScrollFraction = 0.0;
    int m_iLastResult = ShareSource_None;
    int m_iDisplayNumber = -1;
    QPoint m_ptDrag;
};
