/*
 * Builds the environment dialog in code and writes the chosen list position to CGlobal on save.
 * The constructor reads the same value back to preselect the entry, so position and stored value
 * must stay in step.
 */
#include "dlgenvselect.h"

#include "meetingcontroller.h"

#include <KoMeetingApi/KoMeetingApi.h>
#include <komeetingdll/cglobal.h>
#include <komeetingdll/kosignalhelper.h>

#include <QComboBox>
#include <QDebug>
#include <QLabel>
#include <QPushButton>

DlgEnvSelect::DlgEnvSelect(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DlgEnvSelect"));
    resize(400, 300);
    setWindowTitle(tr("环境设置"));
    auto* label = new QLabel(tr("请选择环境"), this);
    label->setObjectName(QStringLiteral("label"));
    label->setGeometry(60, 90, 211, 31);
    comboBoxSelectEnv = new QComboBox(this);
    comboBoxSelectEnv->setObjectName(QStringLiteral("comboBoxSelectEnv"));
    comboBoxSelectEnv->setGeometry(50, 130, 291, 32);
    // The position, 0 to 3, is what GetAppEnv and SetAppEnv exchange. Picking the third entry
    // stores 2, so inserting or reordering entries changes what a stored value selects.
    comboBoxSelectEnv->addItems(
        {tr("0-正式环境（内网）"), tr("1-正式环境（外网）"), tr("2-测试环境"), tr("3-开发环境")});
    auto* save = new QPushButton(tr("保存"), this);
    save->setObjectName(QStringLiteral("pushButtonSave"));
    save->setGeometry(110, 240, 181, 41);
    comboBoxSelectEnv->setCurrentIndex(CGlobal::Instance().GetAppEnv());
    connect(comboBoxSelectEnv, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DlgEnvSelect::on_comboBoxSelectEnv_currentIndexChanged);
    connect(save, &QPushButton::clicked, this, &DlgEnvSelect::on_pushButtonSave_clicked);
}

void DlgEnvSelect::on_comboBoxSelectEnv_currentIndexChanged(int)
{
    // Takes effect only when saved.
}

void DlgEnvSelect::on_pushButtonSave_clicked()
{
    const int idx = comboBoxSelectEnv->currentIndex();
    CGlobal& g = CGlobal::Instance();
    g.SetAppEnv(idx);
    qInfo() << "iSelEnvIdx:" << idx;
    // Here the index is already stored, but the steps below are skipped and the dialog stays
    // visible.
    if (g.IsKoChatMeeting())
        return;
    MeetingApi_DnsClear();
    CKoSignalHelper::GetInstance().SetPublicParam(1);
    hide();
    MeetingController::GetInstance()->BlockToGetSysConfig(true);
}
