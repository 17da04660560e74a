/*
 * Turns a click on either check box into one signal carrying both ticks, and reports the pop-up's
 * closing to the tool bar. Both click slots meet in OnBoxClicked; OnFocusOut hides the window
 * after a short delay, and both paths clear the bar's flag through SetPopupMenuShown. Separately
 * from the boxes, comment-rights messages from the SDK are parsed here and stored in QGlobalData,
 * where the bar reads them when it next opens the menu.
 */
#include "dlgsharetoolannotatemenu.h"
#include "keepoutofshare.h"

#include "dlgsharetoolbar.h"
#include "jsontext.h"
#include "qglobaldata.h"

#include <komeetingdll/sdksignal.h>

#include <json/json.h>

#include <QCheckBox>
#include <QCursor>
#include <QDebug>
#include <QFrame>
#include <QTimer>

#include <memory>

namespace {

const char* const kBoxStyle =
    "QCheckBox{font-family:'Microsoft YaHei';font-size:14px;color:#E0E0E0;background:#383C44;}"
    "QCheckBox::indicator:unchecked{image:url(:/Image/VideoSvg/shareTool_chkbox_unselected_16.svg);}"
    "QCheckBox::indicator:checked{image:url(:/Image/VideoSvg/shareTool_chkbox_selected_16.svg);}";

} // namespace

DlgShareToolAnnotateMenu::DlgShareToolAnnotateMenu(DlgShareToolBar* parent) : QWidget(parent)
{
    KeepOutOfShare(this);
    setObjectName(QStringLiteral("DlgShareToolAnnotateMenu"));
    // resizeEvent uses the frame, which does not exist yet. Qt holds the resize event of a hidden
    // widget back until it is shown, so the frame is there by then.
    resize(kWidth, kHeight);
    setStyleSheet(QStringLiteral("#DlgShareToolAnnotateMenu{background:#00FFFFFF;}"));
    frameAnnotateMenu = new QFrame(this);
    frameAnnotateMenu->setObjectName(QStringLiteral("frameAnnotateMenu"));
    frameAnnotateMenu->setFrameShape(QFrame::StyledPanel);
    frameAnnotateMenu->setFrameShadow(QFrame::Raised);
    frameAnnotateMenu->setGeometry(0, 0, kWidth, kHeight);
    frameAnnotateMenu->setStyleSheet(
        QStringLiteral("#frameAnnotateMenu{background:#383C44;border-radius:4px;}") + QLatin1String(kBoxStyle));
    checkBoxMenu1 = new QCheckBox(QStringLiteral("  共享电脑声音"), frameAnnotateMenu);
    checkBoxMenu1->setObjectName(QStringLiteral("checkBoxMenu1"));
    checkBoxMenu1->setGeometry(16, 14, 130, 20);
    checkBoxMenu2 = new QCheckBox(QStringLiteral("  画面流畅度优先"), frameAnnotateMenu);
    checkBoxMenu2->setObjectName(QStringLiteral("checkBoxMenu2"));
    checkBoxMenu2->setGeometry(16, 50, 130, 20);
    setAttribute(Qt::WA_TranslucentBackground);
    // With these flags the menu is a window of its own despite its parent, so geometry() is in
    // screen coordinates, as OnFocusOut needs for its comparison with the cursor.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    hide();
    InitSlotMap();
    checkBoxMenu1->setChecked(false);
    checkBoxMenu2->setChecked(false);
    // clicked, unlike toggled, is not sent for setChecked, so the owner can set ticks without
    // being told of its own change.
    connect(checkBoxMenu1, &QCheckBox::clicked, this, &DlgShareToolAnnotateMenu::on_checkBoxMenu1_clicked);
    connect(checkBoxMenu2, &QCheckBox::clicked, this, &DlgShareToolAnnotateMenu::on_checkBoxMenu2_clicked);
    connect(SDKSignal::GetInstance(), &SDKSignal::sigUpdateCommentRights4Windows, this,
            &DlgShareToolAnnotateMenu::OnUpdateSwitchStates);
}

void DlgShareToolAnnotateMenu::InitSlotMap()
{
    connect(QGlobalData::Instance(), &QGlobalData::sigFocusOut, this, [this](QObject*) { OnFocusOut(); });
}

// An empty first text selects the one-box form: the second box takes the first one's place and the
// height is fixed at 48 instead of 84. The fixed size also holds against a later setGeometry with
// kHeight.
void DlgShareToolAnnotateMenu::SetMenuText(const QString& text1, const QString& text2)
{
    checkBoxMenu1->setText(text1);
    checkBoxMenu2->setText(text2);
    if (text1.isEmpty()) {
        checkBoxMenu1->hide();
        checkBoxMenu2->move(checkBoxMenu1->pos());
        setFixedSize(width(), 48);
    }
}

void DlgShareToolAnnotateMenu::SetCheckedMenu1(bool checked)
{
    checkBoxMenu1->setChecked(checked);
}

void DlgShareToolAnnotateMenu::SetCheckedMenu2(bool checked)
{
    checkBoxMenu2->setChecked(checked);
}

void DlgShareToolAnnotateMenu::on_checkBoxMenu1_clicked()
{
    OnBoxClicked(1);
}

void DlgShareToolAnnotateMenu::on_checkBoxMenu2_clicked()
{
    OnBoxClicked(2);
}

void DlgShareToolAnnotateMenu::OnBoxClicked(int which)
{
    const bool first = checkBoxMenu1->isChecked();
    const bool second = checkBoxMenu2->isChecked();
    qInfo() << (which == 1 ? "checkBoxMenu1, bCheckedAllowAnnonate:" : "checkBoxMenu2, bCheckedAllowAnnonate:")
            << first << ",bCheckedAnnonateName:" << second;
    emit sigCheckedAnnonateOrShareMenu(first, second);
    // The slots have run by now; the clicked box gets back the tick that was sent, even if one of
    // them changed it.
    if (which == 1)
        checkBoxMenu1->setChecked(first);
    else
        checkBoxMenu2->setChecked(second);
    DlgShareToolBar::GetInstance()->SetPopupMenuShown(this, false);
}

void DlgShareToolAnnotateMenu::OnFocusOut()
{
    const QPoint cursor = QCursor::pos();
    const QRect menu = geometry();
    const bool overBar = DlgShareToolBar::GetInstance()->geometry().contains(cursor);
    qInfo() << "[APP]sigFocusOut, rcMenu:" << menu << ",ptCur:" << cursor << overBar;
    // Over the bar the menu stays, because the bar's own click handling decides what to open or
    // close.
    if (isHidden() || overBar || menu.contains(cursor))
        return;
    QTimer::singleShot(kFocusOutHideMs, this, [this] {
        qInfo() << "hide";
        hide();
        DlgShareToolBar::GetInstance()->SetPopupMenuShown(this, false);
    });
}

void DlgShareToolAnnotateMenu::OnUpdateSwitchStates(QString strJson, QString)
{
    if (strJson.isEmpty())
        return;
    Json::Value root;
    if (!ParseJsonText(strJson, root))
        return;
    // isObject must come first: jsoncpp's isMember does not accept arrays or plain values.
    if (!root.isObject() || !root.isMember("current_edit_control"))
        return;
    // A value of another type from the server is ignored, never thrown on.
    const Json::Value& value = root["current_edit_control"];
    if (!value.isInt())
        return;
    const int editControl = value.asInt();
    qInfo() << "editControl=" << editControl;
    // Only 0 and 2 are stored, the two values the bar writes for its first annotation box;
    // anything else keeps the old mode.
    if (editControl == 0 || editControl == 2)
        QGlobalData::Instance()->m_iEditControl = editControl;
}

// The frame draws the visible background, so it has to follow the window, for example down to 48
// in the one-box form.
void DlgShareToolAnnotateMenu::resizeEvent(QResizeEvent*)
{
    frameAnnotateMenu->setFixedSize(size());
    frameAnnotateMenu->move(0, 0);
}

// The bar draws its arrow from this menu's visibility, so it must repaint when the menu goes.
void DlgShareToolAnnotateMenu::hideEvent(QHideEvent*)
{
    DlgShareToolBar::GetInstance()->update();
}
