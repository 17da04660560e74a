/*
 * Shows the meeting range and three meeting options, and stores each option under the logged-in
 * customer as soon as its box changes. Every show reloads the options from CGlobal, sets the boxes
 * and stacks the rows again. Setting a box from code runs the same slots as a click, so the order
 * of loading and setting matters. The range itself is not stored here: a change is only announced
 * through sigSaveMeetingRange, and GetRangeIndex gives the value.
 */
#include "dlgmeetingrange.h"

#include "comboboxlistformainui.h"
#include "commonresources.h"
#include "common/utility.h"
#include "messagetip.h"
#include "qglobaldata.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QListView>
#include <QPushButton>

namespace {

// Asked for anew on each use and not cached, so the options follow the account that is logged in
// at that moment.
QString CustomerId()
{
    return QString::fromStdString(CKoAccountHelper::GetInstance().GetLoginUserCustomerID());
}

// The extra rule draws a box that is checked but disabled. Only the watermark box asks for it, as
// it is the one locked while screenshots are forbidden.
QString CheckBoxStyle(bool withDisabled)
{
    QString style = QStringLiteral(
        "QCheckBox{font-family:\"Microsoft YaHei\";font-size:14px;color:#2C3037;}"
        "QCheckBox::indicator{width:16px;height:16px;padding-top:2px;padding-right:0px;}"
        "QCheckBox::indicator:unchecked{image:url(:/Image/login/weixuan_2x.svg);}"
        "QCheckBox::indicator:checked{image:url(:/Image/login/duoxuan_2x.svg);}");
    if (withDisabled)
        style += QStringLiteral("QCheckBox::indicator:checked:disabled{image:url(:/Image/login/btn_select_dis.svg);}");
    return style;
}

QCheckBox* MakeBox(QWidget* parent, const char* name, const QRect& geometry, const QString& text)
{
    auto* box = new QCheckBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setGeometry(geometry);
    box->setText(text);
    return box;
}

} // namespace

DlgMeetingRange::DlgMeetingRange(QWidget* parent) : QWidget(parent)
{
    InitCommonResources();
    setObjectName(QStringLiteral("DlgMeetingRange"));
    resize(275, 261);

    labelJoinMeetingRange = new QLabel(tr("入会范围"), this);
    labelJoinMeetingRange->setObjectName(QStringLiteral("labelJoinMeetingRange"));
    labelJoinMeetingRange->setGeometry(0, 10, 141, 20);
    labelJoinMeetingRange->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    cbJoinMeetingRange = new ComboBoxListForMainUi(this);
    cbJoinMeetingRange->setObjectName(QStringLiteral("cbJoinMeetingRange"));
    cbJoinMeetingRange->setGeometry(0, 34, 272, 40);
    cbJoinMeetingRange->setMinimumWidth(100);
    cbJoinMeetingRange->setFixedHeight(40);
    // The positions are the values that SetRangeIndex and GetRangeIndex use: 0 for everyone, 1 for
    // members of the organisation.
    cbJoinMeetingRange->addItem(tr("所有人"));
    cbJoinMeetingRange->addItem(tr("组织内成员"));
    cbJoinMeetingRange->setCurrentIndex(0);
    cbJoinMeetingRange->setStyleSheet(
        QStringLiteral("background-color: #FFFFFF;\ncolor:#2B2F37;\nborder-radius: 4px;"));
    checkBoxJoinCloseCamera = MakeBox(this, "checkBoxJoinCloseCamera", QRect(6, 90, 251, 20), tr("参会者入会时关闭摄像头 "));
    checkBoxStartMeetingShareWatermark =
        MakeBox(this, "checkBoxStartMeetingShareWatermark", QRect(6, 128, 251, 20), tr("会议水印"));
    checkBoxForbidScreenShot = MakeBox(this, "checkBoxForbidScreenShot", QRect(6, 164, 110, 20), tr("会议禁止截屏"));
    labelForbidScreenShotTip = new QLabel(this);
    labelForbidScreenShotTip->setObjectName(QStringLiteral("labelForbidScreenShotTip"));
    labelForbidScreenShotTip->setGeometry(130, 168, 16, 16);
    labelForbidScreenShotTip->setStyleSheet(QStringLiteral("image:url(:/Image/mainUiSvg/AppointTips.svg);"));
    pushButtonHide = new QPushButton(this);
    pushButtonHide->setObjectName(QStringLiteral("pushButtonHide"));
    pushButtonHide->setGeometry(90, 210, 112, 32);

    // The drop-down: a plain list in a frameless, translucent pop-up.
    auto* view = new QListView(cbJoinMeetingRange);
    cbJoinMeetingRange->setView(view);
    // Must come after setView, which moves the list into the combo box's pop-up container. Before
    // that, window() would return the window holding this panel, and the pop-up flags would land
    // there.
    if (QWidget* popup = view->window()) {
        popup->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
        popup->setAttribute(Qt::WA_TranslucentBackground);
    }
    // Mouse events that the combo box does not handle stop here instead of going on to the panel
    // and its parents.
    cbJoinMeetingRange->setAttribute(Qt::WA_NoMousePropagation);
    if (auto* container = cbJoinMeetingRange->findChild<QFrame*>()) {
        container->setStyleSheet(QStringLiteral("background:#00FFFFFF;;border-radius:4px;"));
        if (auto* list = container->findChild<QFrame*>())
            list->setStyleSheet(QStringLiteral("background:#FFFFFF;border-radius:4px;border:1px solid #E0E0E0;"));
    }

    m_pTip = new MessageTip(tr("开启此功能，将同步开启会议水印"), this, 0);
    m_pTip->hide();
    SetThemeStyleSheet(this, QStringLiteral(":/qss/DlgMeetingRange.qss"));
    pushButtonHide->setIcon(QIcon(QStringLiteral(":/Image/btnMeetingRangeHide.png")));
    pushButtonHide->setIconSize(QSize(20, 20));
    pushButtonHide->setStyleSheet(QStringLiteral("background-color:rgba(255,255,255,0);"));
    // Lets eventFilter below see the mouse enter and leave the icon without a label class of its
    // own.
    labelForbidScreenShotTip->installEventFilter(this);
    checkBoxJoinCloseCamera->setStyleSheet(CheckBoxStyle(false));
    checkBoxStartMeetingShareWatermark->setStyleSheet(CheckBoxStyle(true));
    checkBoxForbidScreenShot->setStyleSheet(CheckBoxStyle(false));
    // Remembers the designed y of 90, because showEvent moves this box and its position can no
    // longer serve as the starting point afterwards.
    m_iFirstRowY = checkBoxJoinCloseCamera->y();

    connect(pushButtonHide, &QPushButton::clicked, this, &DlgMeetingRange::on_pushButtonHide_clicked);
    // The slots are connected only after the list is filled, so the first selection made by
    // addItem does not announce a change.
    connect(cbJoinMeetingRange, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DlgMeetingRange::on_cbJoinMeetingRange_currentIndexChanged);
    connect(checkBoxJoinCloseCamera, &QCheckBox::stateChanged, this,
            &DlgMeetingRange::on_checkBoxJoinCloseCamera_stateChanged);
    connect(checkBoxStartMeetingShareWatermark, &QCheckBox::stateChanged, this,
            &DlgMeetingRange::on_checkBoxStartMeetingShareWatermark_stateChanged);
    connect(checkBoxForbidScreenShot, &QCheckBox::stateChanged, this, &DlgMeetingRange::OnForbidScreenShotChanged);
    // The second emit also reports a scope that is already selected, for which the combo box sends
    // no change signal.
    connect(QGlobalData::Instance(), &QGlobalData::sigSaveMeetingRange, this, [this](int scope) {
        cbJoinMeetingRange->setCurrentIndex(scope);
        emit sigSaveMeetingRange();
    });
}

// Signals are not blocked, so a new index also emits sigSaveMeetingRange, just as a choice by the
// user does.
void DlgMeetingRange::SetRangeIndex(int index)
{
    cbJoinMeetingRange->setCurrentIndex(index);
}

int DlgMeetingRange::GetRangeIndex() const
{
    return cbJoinMeetingRange->currentIndex();
}

// Only asks for the panel to be hidden; its own visibility is not touched here.
void DlgMeetingRange::on_pushButtonHide_clicked()
{
    emit QGlobalData::Instance()->sigMainUiShowMeetingRange(false);
}

void DlgMeetingRange::on_cbJoinMeetingRange_currentIndexChanged(int)
{
    emit sigSaveMeetingRange();
}

// Also runs when showEvent changes the box, and then writes the value just loaded back under the
// same customer.
void DlgMeetingRange::on_checkBoxJoinCloseCamera_stateChanged(int state)
{
    CGlobal::Instance().SetJoinCloseCamera(state == Qt::Checked, CustomerId());
}

void DlgMeetingRange::on_checkBoxStartMeetingShareWatermark_stateChanged(int state)
{
    CGlobal::Instance().SetShareWatermark(state == Qt::Checked, CustomerId());
}

// Forbidding screenshots brings the watermark with it: the watermark box is checked, which stores
// that option through its own slot if it was off, and then locked. Allowing screenshots again only
// unlocks the box, so the watermark stays on until the user clears it.
void DlgMeetingRange::OnForbidScreenShotChanged(int state)
{
    const QString customer = CustomerId();
    if (state == Qt::Checked) {
        checkBoxStartMeetingShareWatermark->setChecked(true);
        checkBoxStartMeetingShareWatermark->setEnabled(false);
        CGlobal::Instance().SetForbidScreenShot(true, customer);
    } else if (state == Qt::Unchecked) {
        checkBoxStartMeetingShareWatermark->setEnabled(true);
        CGlobal::Instance().SetForbidScreenShot(false, customer);
    }
}

// Loads the options, sets the boxes and then places the rows from top to bottom, each from the
// height of the one before. The panel's height follows from the last row.
void DlgMeetingRange::showEvent(QShowEvent* event)
{
    const QString customer = CustomerId();
    CGlobal& global = CGlobal::Instance();
    // All three values are read before any box is set, because setting a box can write to the same
    // options through its slot.
    const bool closeCamera = global.LoadJoinCloseCamera(customer);
    const bool watermark = global.LoadShareWatermark(customer);
    const bool forbid = global.LoadForbidScreenShot(customer);
    checkBoxJoinCloseCamera->setChecked(closeCamera);
    checkBoxStartMeetingShareWatermark->setChecked(watermark);
    // Set last, because its slot may check and lock the watermark box, and setting that box
    // afterwards from the loaded value could clear it again.
    checkBoxForbidScreenShot->setChecked(forbid);

    // Without the range row the boxes move up to y 10. With heights of 20, the boxes then stand at
    // 10, 45 and 80, the hide button at 100, and the panel is 136 high.
    int y = 10;
    if (m_iShowMeetingRange != 0) {
        labelJoinMeetingRange->show();
        cbJoinMeetingRange->show();
        // With the range row and the same heights, the boxes stand at 90, 125 and 160, the hide
        // button at 180, and the panel is 216 high.
        y = m_iFirstRowY;
    } else {
        labelJoinMeetingRange->hide();
        cbJoinMeetingRange->hide();
    }
    const int x = labelJoinMeetingRange->x();
    checkBoxJoinCloseCamera->move(x, y);
    y += checkBoxJoinCloseCamera->height() + 15;
    checkBoxStartMeetingShareWatermark->move(x, y);
    y += checkBoxStartMeetingShareWatermark->height() + 15;
    checkBoxForbidScreenShot->move(x, y);
    // Edges are y + height (x + width): the row's first pixel below (beside) it.
    const QRect shot = checkBoxForbidScreenShot->geometry();
    labelForbidScreenShotTip->move(shot.x() + shot.width(), shot.y() + 3);
    pushButtonHide->move((width() - pushButtonHide->width()) / 2, shot.y() + shot.height());
    // Adds 4 px below the 32 px button. The height is fixed anew on each show, since it depends on
    // whether the range row is visible.
    setFixedHeight(pushButtonHide->y() + pushButtonHide->height() + 4);
    QWidget::showEvent(event);
}

bool DlgMeetingRange::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == labelForbidScreenShotTip) {
        if (event->type() == QEvent::Enter) {
            const QRect icon = labelForbidScreenShotTip->geometry();
            // Centres the tip over the icon with its lower edge at the icon's top. An icon at
            // (110, 163) and a tip of 200 by 30 give (18, 133).
            m_pTip->move(icon.x() + icon.width() / 2 - m_pTip->width() / 2, icon.y() - m_pTip->height());
            m_pTip->show();
            // Raised after showing, so the other controls of the panel do not cover it.
            m_pTip->raise();
        } else if (event->type() == QEvent::Leave) {
            m_pTip->hide();
        }
    }
    // The icon's events are only watched, not consumed, so the label still gets them.
    return QWidget::eventFilter(watched, event);
}
