/*
 * Lays out the home page and switches between its six entries. A selected button reaches
 * mySlotWhichItemSelect, which resets the page being left where needed, moves the selection,
 * prepares the new page and raises it in the stack. m_iCurrentIndex records the entry and decides
 * which button is deselected next, so code that changes the page by another way has to update it
 * too, as OnAppointMeetingSuccess does. Meeting requests from the pages run through slotJoinEvent
 * into one signal, and the title buttons just emit signals for the owner to act on.
 */
#include "mainuimeetingwgt.h"

#include "commonresources.h"
#include "common/utility.h"
#include "mainuicontrolassistant.h"
#include "mainuimeetingappointmeeting.h"
#include "mainuimeetingjoinwgt.h"
#include "mainuimeetingmymeetingfrm.h"
#include "mainuimymeetingmanagerfrm.h"
#include "mainuimeetingstartwgt.h"
#include "mainuiscreensharewgt.h"
#include "qglobaldata.h"
#include "selectbutton.h"

#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Where each entry sits in the left column: the assistant (5) above the
// screen share (4).
const QPoint kButtonPos[6] = {{0, 40}, {0, 91}, {0, 142}, {0, 193}, {0, 294}, {0, 244}};

// Used both for the strip's fixed height and for the stack height in resizeEvent, so the two stay
// in step.
constexpr int kTitleHeight = 28;

// The minimum size would enlarge a smaller geometry; both callers pass at least 108 by 20. The
// font is set here because the page's base font is one pixel high.
QLabel* MakeScanText(QWidget* parent, const char* name, const QRect& geometry, const QString& text)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    label->setMinimumSize(108, 20);
    QFont font = label->font();
    font.setPixelSize(9);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setText(text);
    return label;
}

} // namespace

// BuildForm runs first: the buttons need frame_left as their parent and the pages need the stack.
MainUiMeetingWgt::MainUiMeetingWgt(QWidget* parent) : QWidget(parent)
{
    InitCommonResources();
    BuildForm();
    // Entry 0 counts as current from the start, so the first selection of it neither resets the
    // manager page nor deselects a button.
    m_iCurrentIndex = 0;
    SetThemeStyleSheet(this, QStringLiteral(":/qss/mainuimeetingwgt.qss"));

    setWindowFlags(windowFlags() | Qt::Dialog | Qt::FramelessWindowHint);
    setContentsMargins(0, 0, 0, 0);

    for (int i = 0; i < 6; ++i) {
        // The same number picks the place in kButtonPos and goes to the button. The switch in
        // mySlotWhichItemSelect and the one in Page use this numbering, so a new or moved entry
        // has to be changed in all of them.
        m_buttons[i] = new SelectButton(frame_left, i);
        m_buttons[i]->move(kButtonPos[i]);
        connect(m_buttons[i], &SelectButton::mySigSelected, this, &MainUiMeetingWgt::mySlotWhichItemSelect);
    }

    m_pManagerFrm = new MainUiMyMeetingManagerFrm();
    m_pJoinWgt = new MainUIMeetingJoinWgt();
    m_pStartWgt = new MainUIMeetingStartWgt();
    m_pScreenShareWgt = new MainUIScreenShareWgt();
    m_pAppointWgt = new MainUiMeetingAppointMeeting(this);
    m_pAssistantWgt = new MainUiControlAssistant();
    // Stack positions differ from entry numbers: BuildForm has already added two blank pages, and
    // the assistant goes in before the screen share. Entry 4 thus sits at position 7 and entry 5
    // at 6, which is why pages are switched by pointer and not by number.
    stackedWidget->addWidget(m_pManagerFrm);
    stackedWidget->addWidget(m_pJoinWgt);
    stackedWidget->addWidget(m_pStartWgt);
    stackedWidget->addWidget(m_pAppointWgt);
    stackedWidget->addWidget(m_pAssistantWgt);
    stackedWidget->addWidget(m_pScreenShareWgt);

    connect(m_pJoinWgt, &MainUIMeetingJoinWgt::showGrayWindow, this, &MainUiMeetingWgt::showGrayWindow);
    connect(m_pJoinWgt, &MainUIMeetingJoinWgt::hideGrayWindow, this, &MainUiMeetingWgt::hideGrayWindow);
    // The cast keeps the low 32 bits, so in a 64-bit build the pages have to send values that fit
    // into a uint.
    connect(m_pJoinWgt, &MainUIMeetingJoinWgt::MainuiMeetingJoinSignal, this,
            [this](int message, uintptr_t value) { slotJoinEvent(message, static_cast<uint>(value)); });
    connect(m_pScreenShareWgt, &MainUIScreenShareWgt::sigScreenShareJoin, this,
            [this](int message, uintptr_t value) { slotJoinEvent(message, static_cast<uint>(value)); });
    connect(m_pStartWgt, &MainUIMeetingStartWgt::MainuiMeetingStartSignal, this,
            [this](int message, uintptr_t value) { slotJoinEvent(message, static_cast<uint>(value)); });

    connect(m_pManagerFrm, &MainUiMyMeetingManagerFrm::showGrayWindow, this, &MainUiMeetingWgt::showGrayWindow);
    connect(m_pManagerFrm, &MainUiMyMeetingManagerFrm::hideGrayWindow, this, &MainUiMeetingWgt::hideGrayWindow);
    connect(m_pManagerFrm, &MainUiMyMeetingManagerFrm::JoinedMeeting, this,
            [this](int message, uintptr_t value) { slotJoinEvent(message, static_cast<uint>(value)); });
    connect(m_pAppointWgt, &MainUiMeetingAppointMeeting::sigAppointMeetingSuccess, this,
            &MainUiMeetingWgt::OnAppointMeetingSuccess);

    // Comes after the pages and connections are made, because selecting entry 0 works on
    // m_pManagerFrm.
    m_buttons[0]->selectAndNotify();
    stackedWidget->setCurrentWidget(m_pManagerFrm);

    barCode->hide();
    scanText1->hide();
    scanText2->hide();
    frame_left->setStyleSheet(QStringLiteral("border:0px;"));
    frameScanText->setStyleSheet(QStringLiteral("border:0px;"));
}

// The stack became the parent of the pages when they were added. Deleting a page takes it out of
// its parent, so the stack does not delete it a second time.
MainUiMeetingWgt::~MainUiMeetingWgt()
{
    // The pages go in the order they were made, before the stack does.
    delete m_pManagerFrm;
    delete m_pJoinWgt;
    delete m_pStartWgt;
    delete m_pScreenShareWgt;
    delete m_pAppointWgt;
    delete m_pAssistantWgt;
}

void MainUiMeetingWgt::BuildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("MainUiMeetingWgt"));
    resize(860, 602);
    QFont base = font();
    // Child widgets inherit this one-pixel font unless they or a stylesheet set another, so a new
    // text widget here needs its own size.
    base.setPixelSize(1);
    setFont(base);

    auto* horizontalLayout = new QHBoxLayout(this);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    auto* verticalLayout = new QVBoxLayout();
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);

    frame_left = new QFrame(this);
    frame_left->setObjectName(QStringLiteral("frame_left"));
    frame_left->setFrameShape(QFrame::NoFrame);
    frame_left->setLineWidth(0);
    frame_left->setMinimumSize(184, 600);
    widget_3 = new QWidget(frame_left);
    widget_3->setObjectName(QStringLiteral("widget_3"));
    widget_3->setGeometry(1, 1, 182, 40);
    widget_3->setFixedHeight(40);
    barCode = new QLabel(frame_left);
    barCode->setObjectName(QStringLiteral("barCode"));
    barCode->setGeometry(60, 471, 64, 64);
    barCode->setText(QStringLiteral("TextLabel"));
    frameScanText = new QFrame(frame_left);
    frameScanText->setObjectName(QStringLiteral("frameScanText"));
    frameScanText->setGeometry(0, 540, 184, 60);
    scanText1 = MakeScanText(frameScanText, "scanText1", QRect(0, 0, 184, 25),
                             QStringLiteral("<html><head/><body><p align=\"center\">扫描下载手机客户端</p></body></html>"));
    scanText2 = MakeScanText(frameScanText, "scanText2", QRect(0, 21, 184, 20),
                             QStringLiteral("<html><head/><body><p align=\"center\">随时随地参加会议</p></body></html>"));
    verticalLayout->addWidget(frame_left);
    horizontalLayout->addLayout(verticalLayout);

    auto* verticalLayout_2 = new QVBoxLayout();
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    widgetMainUiTitle = new QWidget(this);
    widgetMainUiTitle->setObjectName(QStringLiteral("widgetMainUiTitle"));
    // With the 184 px left column the page needs at least 184 + 672 = 856 px, which fits the 860
    // set above.
    widgetMainUiTitle->setFixedSize(672, kTitleHeight);
    widgetMainUiTitle->setAttribute(Qt::WA_StyledBackground);
    minButton = new QPushButton(widgetMainUiTitle);
    minButton->setObjectName(QStringLiteral("minButton"));
    closeButton = new QPushButton(widgetMainUiTitle);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    for (QPushButton* button : {minButton, closeButton}) {
        button->setFixedSize(16, 16);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // A click on these buttons leaves the keyboard focus in the field that had it.
        button->setFocusPolicy(Qt::NoFocus);
    }
    // The buttons cover 616 to 632 and 644 to 660, which leaves 12 px between them and 12 px to
    // the right edge. Their bottom is at 12 + 16 = 28, exactly the strip's height, so a lower
    // strip would cut them off.
    minButton->move(616, 12);
    closeButton->move(644, 12);
    // Picture-only buttons: named for screen readers after what they do.
    minButton->setAccessibleName(QStringLiteral("最小化"));
    closeButton->setAccessibleName(QStringLiteral("关闭"));
    stackedWidget = new QStackedWidget(this);
    stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("page"));
    auto* page_2 = new QWidget();
    page_2->setObjectName(QStringLiteral("page_2"));
    stackedWidget->addWidget(page);
    stackedWidget->addWidget(page_2);
    // Just a blank start; the constructor puts the manager page in front once it exists.
    stackedWidget->setCurrentWidget(page_2);
    verticalLayout_2->addWidget(widgetMainUiTitle);
    verticalLayout_2->addWidget(stackedWidget);
    horizontalLayout->addLayout(verticalLayout_2);

    connect(minButton, &QPushButton::clicked, this, &MainUiMeetingWgt::on_minButton_clicked);
    connect(closeButton, &QPushButton::clicked, this, &MainUiMeetingWgt::on_closeButton_clicked);
}

MainUiMeetingMyMeetingFrm* MainUiMeetingWgt::GetMyMeetingFrm() const
{
    return m_pManagerFrm->Lists();
}

// Gives null for an index outside 0 to 5, so callers with an unchecked index have to test the
// result.
SelectButton* MainUiMeetingWgt::Button(int index) const
{
    return (index >= 0 && index < 6) ? m_buttons[index] : nullptr;
}

QWidget* MainUiMeetingWgt::Page(int index) const
{
    switch (index) {
    case 0:
        return m_pManagerFrm;
    case 1:
        return m_pJoinWgt;
    case 2:
        return m_pStartWgt;
    case 3:
        return m_pAppointWgt;
    case 4:
        return m_pScreenShareWgt;
    case 5:
        return m_pAssistantWgt;
    default:
        return nullptr;
    }
}

// Selecting entry 0 resets the manager page only when another entry is left for it the other way
// round, so the reset is done here explicitly, after the switch.
void MainUiMeetingWgt::ResetToMyMeetings()
{
    mySlotWhichItemSelect(0);
    m_pManagerFrm->ResetMyMeetingFrame(false);
}

void MainUiMeetingWgt::myMinSlot()
{
    qDebug() << "MainUiMeetingWgt minized;";
    emit mySig_Min();
}

void MainUiMeetingWgt::myCloseSlot()
{
    qDebug() << "MainUiMeetingWgt Close;";
    emit mySig_Close();
}

// The common way out for the join, start, screen share and manager pages; the owner needs to
// connect to one signal only.
void MainUiMeetingWgt::slotJoinEvent(int msg, uint param)
{
    emit MainUiMeetingSignal(msg, param);
}

void MainUiMeetingWgt::on_minButton_clicked()
{
    qDebug() << "MainUIMeetingWgt minized button clicked;";
    emit mySig_Min();
}

void MainUiMeetingWgt::on_closeButton_clicked()
{
    qDebug() << "MainUIMeetingWgt close button Clicked;";
    emit mySig_Close();
}

void MainUiMeetingWgt::editMetting(int id)
{
    Q_UNUSED(id);
    mySlotWhichItemSelect(3);
}

void MainUiMeetingWgt::ShowManagerFrame()
{
    stackedWidget->setCurrentWidget(m_pManagerFrm);
}

void MainUiMeetingWgt::mySlotWhichItemSelect(uint index)
{
    qDebug() << "[APP]mySlotWhichItemSelect, index:" << index;
    // Limits the value before the cast. An index of 0xffffffff becomes 2147483647 rather than -1,
    // and ends in the default branch.
    const int next = static_cast<int>(qMin<uint>(index, 0x7fffffffu));
    // Has to run before m_iCurrentIndex changes, since it asks whether entry 0 is the one being
    // left.
    if (m_iCurrentIndex == 0 && next != 0)
        m_pManagerFrm->ResetMyMeetingFrame(true);
    // Selecting the current entry again leaves the buttons alone, but the switch below still runs
    // and prepares its page anew.
    if (next != m_iCurrentIndex) {
        // An earlier selection may have stored an index without a button, such as 2147483647,
        // which must not reach the array.
        if (m_iCurrentIndex >= 0 && m_iCurrentIndex <= 5)
            m_buttons[m_iCurrentIndex]->selectOther();
        m_iCurrentIndex = next;
    }
    switch (m_iCurrentIndex) {
    case 0:
        m_pManagerFrm->HideAllFrame(false);
        ShowManagerFrame();
        m_pManagerFrm->IninFrame();
        m_pManagerFrm->UpdateMyMeetingFrame();
        // This entry is also selected without a press, from ResetToMyMeetings, so its button is
        // marked here.
        m_buttons[0]->markSelected();
        break;
    case 1:
        // Prepared before it is raised, so the contents from the last visit do not show first.
        // Entries 3 and 4 follow the same order.
        m_pJoinWgt->InitJoinPage();
        stackedWidget->setCurrentWidget(m_pJoinWgt);
        break;
    case 2:
        // Needs no preparation here, because the start page refills itself in its showEvent. If it
        // is already in front, nothing is shown anew and the typed text stays.
        stackedWidget->setCurrentWidget(m_pStartWgt);
        break;
    case 3:
        m_pAppointWgt->scrollToTop();
        stackedWidget->setCurrentWidget(m_pAppointWgt);
        break;
    case 4:
        m_pScreenShareWgt->ClearCode();
        stackedWidget->setCurrentWidget(m_pScreenShareWgt);
        break;
    case 5:
        stackedWidget->setCurrentWidget(m_pAssistantWgt);
        break;
    default:
        // An unknown index falls back to the manager page with no button marked; the index stays
        // stored until the next selection.
        ShowManagerFrame();
        break;
    }
}

// Moves from the appointment entry to the meeting list without mySlotWhichItemSelect, because it
// calls ShowMyMeetingFrame in place of the usual refresh. It takes entry 3 as the one being left,
// and sets the index to 0 so that the next switch deselects the right button.
void MainUiMeetingWgt::OnAppointMeetingSuccess()
{
    m_buttons[3]->selectOther();
    m_iCurrentIndex = 0;
    m_pManagerFrm->HideAllFrame(false);
    ShowManagerFrame();
    m_pManagerFrm->ShowMyMeetingFrame();
    m_buttons[0]->markSelected();
}

void MainUiMeetingWgt::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The stack keeps 15 px free below it, measured from the page's own
    // height, so repeated resizes never shrink it further.
    const int stackHeight = qMax(0, height() - kTitleHeight - 15);
    // Setting a fixed height starts a new layout, so it is done only on a real change. A page 602
    // high gives 602 - 28 - 15 = 559; below 43 the height stays at 0.
    if (stackHeight != m_iStackHeight) {
        m_iStackHeight = stackHeight;
        stackedWidget->setFixedHeight(stackHeight);
        qDebug() << "[APP]MainUiMeetingWgt::resizeEvent, iStackHeight:" << stackHeight;
    }
}

void MainUiMeetingWgt::showEvent(QShowEvent* event)
{
    QGlobalData* hub = QGlobalData::Instance();
    // The flag lives in the shared hub, so later shows send no second request while it stays set,
    // even from another instance of this page.
    if (!hub->m_bContactListRequested) {
        emit hub->sigSDKThreadReqGetContactList();
        hub->m_bContactListRequested = true;
    }
    QWidget::showEvent(event);
    raise();
}
