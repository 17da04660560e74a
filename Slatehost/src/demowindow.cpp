#include "demowindow.h"

#include "demowidget.h"

#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>

namespace slatehost {

DemoWindow::DemoWindow()
{
    setObjectName("DemoWindow");
    setWindowTitle("DemoWindow");
    resize(400, 300);
    auto* central = new QWidget(this);
    central->setObjectName("centralWidget");
    setCentralWidget(central);

    m_widget = new DemoWidget();
    m_widget->setParentWidget(this);
    setCentralWidget(m_widget);
    setFixedSize(800, 800);

    QMenu* menu = menuBar()->addMenu(QString::fromUtf8("开关"));
    connect(menu->addAction(QString::fromUtf8("开启白板")), &QAction::triggered, m_widget,
            &DemoWidget::startFromForm);
    connect(menu->addAction(QString::fromUtf8("退出白板")), &QAction::triggered, m_widget, &DemoWidget::stop);
    connect(menu->addAction(QString::fromUtf8("更新白板")), &QAction::triggered, m_widget,
            &DemoWidget::updateFromForm);
}

DemoWindow::~DemoWindow()
{
    disconnect();
}

void DemoWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
}

} // namespace slatehost
