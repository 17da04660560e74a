#pragma once

// The floating tool bar: fourteen tool buttons (which are present depends on
// the session), the popups it opens, its placement and dragging; with the
// button style, the modal confirm box and the skin colour table.

#include "menubarbuild.h"
#include "ratio.h"
#include "floating.h"
#include "msgboxes.h"
#include "popupmenu.h"

#include <Inkwell/meetinghub.h>

#include <QMetaType>
#include <QPoint>
#include <QProxyStyle>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

#include <map>

class ClearMenu;
class QButtonGroup;
class QLabel;
class QPushButton;

namespace kowb {
// The skin colour table: twelve roles, two skins; the skin index is 0.
enum SkinRole {
    kSkinOk = 0,
    kSkinOkHover,
    kSkinOkPressed,
    kSkinLightText,
    kSkinCancel,
    kSkinCancelText,
    kSkinCancelHover,
    kSkinCancelPressed,
    kSkinBody,
    kSkinAccentText,
    kSkinCancelBorder,
    kSkinLabelText,
};
QString SkinColor(SkinRole role);
void SetSkinIndex(int index);
} // namespace kowb

// Keeps a pressed button's contents where they are.
class ButtonProxyStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
};

using MenuBarButton = MenuBarBuildBase::ButtonType;

class MsgBox : public RoundCornerDialog {
    Q_OBJECT
public:
    explicit MsgBox(QWidget* parent);
    ~MsgBox() override;
    void setText(const QString& text);
    QPushButton* okButton() const { return m_pBtnOk; }
    QPushButton* cancelButton() const { return m_pBtnCancel; }

public Q_SLOTS:
    int exec() override;
    void accept() override { m_nResult = 1; }
    void reject() override { m_nResult = 0; }

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    QLabel* m_pLabel = nullptr;
    QPushButton* m_pBtnOk = nullptr;
    QPushButton* m_pBtnCancel = nullptr;
    int m_nResult = -1;
    int m_timer = 0;
};

// A modal question with the confirm box: true after OK.
bool ConfirmByMsgBox(QWidget* parent, const QString& text);

// The buttons, the redo and clean signals and the placement slot that differ
// by build are the base's.
class MenuBar : public MenuBarBuildBase, public Ratio {
    Q_OBJECT
public:

    explicit MenuBar(QWidget* parent);
    ~MenuBar() override;

    void checkOpTypeButton(int type);
    void setUndoEnabled(bool enabled);
    // Nothing to do on a bar without a redo button.
    void setRedoEnabled(bool enabled);
    void resetToPen();
    void setExitVisible(bool show);
    void setIMDisConnect(bool value);
    void setWSDisConnect(bool value);
    void setMeetingDisConnect(bool value);
    bool isDisConnect() const { return m_bIMDisConnect || m_bWSDisConnect || m_bMeetingDisConnect; }
    void UpdateConnectStatus();
    void setMoveRange(int left, int top, int right, int bottom);
    void fixPos();
    void move2Pos(int bottom);
    void move2CurScreenIfNotMoved();
    void raiseTopmost();
    QSize sizeHint() const override;

    // Whether a button is part of this session's bar.
    bool isPresent(int index) const;
    MenuBarButton* button(int index) const { return m_btns[index]; }
    PopupMenu* popup(int index) const;
    ClearMenu* clearMenu() const { return m_pClearMenu; }
    int curIndex() const { return m_nCurIndex; }
    int frameMargin() const { return m_nFrameMargin; }
    QString shapeIconName() const { return m_shapeIcon; }

Q_SIGNALS:
    void setOpType(WhiteBoardOpType newValue);
    void setLine(int nPenSizeIndex);
    void selectColor(uint nColor);
    void exit();
    void fold();
    void undo();
    void setComments();
    void saveCurPage();

public Q_SLOTS:
    void onSetShape(WhiteBoardOpType type);
    void onSetLine(int nPenSize);
    void onSetColor(uint nColor);
    void hideMenu();

private Q_SLOTS:
    void slMove(QPoint delPos, bool bMouseRelease) override;
    // One per button, connected to its click; the argument is ignored.
    void on_btnFold(bool clicked);
    void on_btnSelect(bool clicked);
    void on_btnPen(bool clicked);
    void on_btnEpointer(bool clicked);
    void on_btnLaserPen(bool clicked);
    void on_btnText(bool clicked);
    void on_btnShape(bool clicked);
    void on_btnErase(bool clicked);
    void on_btnUndo(bool clicked);
    void on_btnClean(bool clicked);
    void on_btnSave(bool clicked);
    void on_btnComment(bool clicked);
    void on_btnExit(bool clicked);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setupButton(int index);
    void onButton(int index) override;
    void openPopup(int index);
    void placePopup(QWidget* popup, QWidget* button);
    void askClean();
    // At the bottom centre of the underlay window's screen, the parent or the
    // session's display (the nBottom setting, unless pressed).
    void placeAtBottom() override;
    void setIcons(QToolButton* b, const QString& plain, const QString& checked);
    // A button picture at side × side, tinted with the theme when asked.
    static QPixmap loadIcon(const QString& path, int side, bool tint);
    QString normalSheet() const;
    QString greyedSheet() const;

    QStringList m_texts;
    int m_nCurIndex = kPen;
    MenuBarButton* m_btns[kButtonCount];
    bool m_present[kButtonCount] = {};
    QButtonGroup* m_group;
    std::map<int, PopupMenu*> m_mapPopup;
    ClearMenu* m_pClearMenu = nullptr;
    kowb::DragTracker m_drag; // a press on the background
    bool m_bDragging = false;
    bool m_bUserMoved = false;
    int m_rcRange[4] = {0, 0, 0, 0}; // left, top, right, bottom; empty: no confinement
    bool m_bDragged = false;
    int m_nFrameMargin = 0;
    bool m_bIMDisConnect = false;
    bool m_bWSDisConnect = false;
    bool m_bMeetingDisConnect = false;
    QString m_shapeIcon;
};
