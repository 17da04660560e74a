#pragma once
// The "窗口布局" pop-up: eight layout tiles, cancel, OK and close. OK switches
// the local video screen module to the chosen layout (KOScreen_SetCurMode)
// and announces it on the hub; while this client shares, only picture in
// picture applies, unless dual-screen mode runs over an extended desktop.

#include <QDialog>
#include <QImage>
#include <QPoint>
#include <QPushButton>
#include <QWidget>

#include <array>
#include <functional>

class QFrame;
class QLabel;

// The share state the apply and the tiles depend on.
struct LayoutShareState {
    bool mySelfShare = false;          // this client shares
    bool noOtherShareOrAllLook = true; // nobody else shares and nobody is marked all-look
    bool extendWndVisible = false;     // the second-screen window is shown
    bool dualExtended = false;         // dual-screen mode over an extended desktop
};

class DlgLayoutSelectionItemBackgroundImg : public QPushButton {
    Q_OBJECT
public:
    explicit DlgLayoutSelectionItemBackgroundImg(QWidget* parent = nullptr);
    void LoadImages(QString path);
    void SetImageEnabled(bool enabled);
    bool ImageEnabled() const { return m_bEnabled; }
    const QImage& OpaqueImage() const { return m_imgOpaque; }
    const QImage& FadedImage() const { return m_imgFaded; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_imgOpaque;
    QImage m_imgFaded;
    bool m_bEnabled = true;
};

class DlgLayoutSelectionItem : public QWidget {
    Q_OBJECT
public:
    DlgLayoutSelectionItem(const QString& picture, QWidget* parent);
    void SetLayoutName(QString name);
    void SetSelected(bool selected);
    bool IsSelected() const { return m_bSelected; }
    QFrame* frame() const { return m_frame; }
    QLabel* labelLayoutName() const { return m_labelLayoutName; }
    DlgLayoutSelectionItemBackgroundImg* pushButtonLayout() const { return m_pushButtonLayout; }
    QPushButton* selectTag() const { return m_pushButtonKoChatSelectTag; }

public slots:
    void on_pushButton_layout_clicked();
    void setEnabled(bool enabled);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void SetNameColor(const QString& colorPart);

    QFrame* m_frame = nullptr;
    QLabel* m_labelLayoutName = nullptr;
    DlgLayoutSelectionItemBackgroundImg* m_pushButtonLayout = nullptr;
    QPushButton* m_pushButtonKoChatSelectTag = nullptr;
    bool m_bSelected = false;
};

class DlgLayoutSelectionItemList : public QWidget {
    Q_OBJECT
public:
    explicit DlgLayoutSelectionItemList(QWidget* parent = nullptr);
    bool ApplyLayout();
    void SetShareStateSource(std::function<LayoutShareState()> source);
    static LayoutShareState CurrentShareState();

    // The tile of a mode 1..8, null otherwise; the current tile.
    DlgLayoutSelectionItem* Tile(int mode) const;
    DlgLayoutSelectionItem* CurrentTile() const { return m_pCurItem; }
    int CurrentMode() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Select(DlgLayoutSelectionItem* item);

    std::array<DlgLayoutSelectionItem*, 8> m_items{};
    DlgLayoutSelectionItem* m_pCurItem = nullptr;
    std::function<LayoutShareState()> m_shareState;
};

class DlgLayoutSelection : public QDialog {
    Q_OBJECT
public:
    explicit DlgLayoutSelection(QWidget* parent = nullptr);
    ~DlgLayoutSelection() override;
    void HandleDragEvent(QMouseEvent* event);

    DlgLayoutSelectionItemList* widgetSelection() const { return m_widgetSelection; }
    QPushButton* pushButtonApply() const { return m_pushButtonApply; }
    QPushButton* pushButtonCancel() const { return m_pushButtonCancel; }
    QPushButton* pushButtonClose() const { return m_pushButtonClose; }
    QFrame* frameAll() const { return m_frameAll; }
    // The custom-order switch's state (hidden in this dialog).
    static bool CustomOrder() { return s_bCustomOrder; }

signals:
    void sendMessageOpenLayout(int mode);

public slots:
    void on_pushButtonClose_clicked();
    void on_pushButton_cancel_clicked();
    void on_pushButton_apply_clicked();
    void on_pushButton_switch_clicked();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QFrame* m_frameAll = nullptr;
    QLabel* m_labelTitle = nullptr;
    DlgLayoutSelectionItemList* m_widgetSelection = nullptr;
    QLabel* m_labelCustomOrder = nullptr;
    QPushButton* m_pushButtonSwitch = nullptr;
    QPushButton* m_pushButtonCancel = nullptr;
    QPushButton* m_pushButtonApply = nullptr;
    QPushButton* m_pushButtonClose = nullptr;
    QPoint m_ptLast;

    static bool s_bCustomOrder;
};
