/*
 * Builds one chip at fixed positions and fills it on demand. The constructor creates the labels
 * and the styles that stay the same, then SetContact sets the name, the initial and the circle
 * colour, which it takes from ChipColor. SetContact leaves the public id, name and colour index
 * fields alone, so whoever uses them sets them separately.
 */
#include "layoutcontactframe.h"

#include "common/utility.h"

#include <QFrame>
#include <QLabel>

LayoutContactFrame::LayoutContactFrame(QWidget* parent) : QWidget(parent)
{
    resize(519, 49);
    setFocusPolicy(Qt::StrongFocus);
    setWindowTitle(QStringLiteral("LayoutContactFrame"));
    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("frame"));
    m_frame->setGeometry(0, 0, 201, 51);
    m_frame->setFrameShape(QFrame::StyledPanel);
    m_frame->setFocusPolicy(Qt::StrongFocus);
    m_labelColor = new QLabel(m_frame);
    m_labelColor->setObjectName(QStringLiteral("labelColor"));
    m_labelColor->setGeometry(8, 5, 24, 24);
    // Shares the circle's rectangle and is created after it, so the letter is drawn on top of the
    // colour.
    m_label = new QLabel(QStringLiteral("Y"), m_frame);
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setGeometry(8, 5, 24, 24);
    m_label->setAlignment(Qt::AlignCenter);
    m_labelName = new QLabel(m_frame);
    m_labelName->setObjectName(QStringLiteral("labelName"));
    m_labelName->setGeometry(40, 0, 151, 34);

    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_Hover);
    m_frame->setStyleSheet(QStringLiteral("background: ") + GetDlgBkColor() + QStringLiteral("; border-radius: 2px"));
    m_label->setStyleSheet(
        QStringLiteral("background:transparent;font-family:'Microsoft YaHei';font-size:12px;color: #FFFFFF;"));
    m_labelName->setStyleSheet(
        QStringLiteral("background:transparent;font-family:'Microsoft YaHei';font-size:14px;color: #FFFFFF; "));
}

QString LayoutContactFrame::ChipColor(int index)
{
    // Index 1 has no case of its own: it gets the default blue, as does an index outside 0 to 3.
    switch (index) {
    case 0: return QStringLiteral("#7D63EE");
    case 2: return QStringLiteral("#5FCB92");
    case 3: return QStringLiteral("#C36DF1");
    default: return QStringLiteral("#76AAFF");
    }
}

void LayoutContactFrame::SetContact(const QString& name, int colorIndex)
{
    // A radius of 12 on the 24 by 24 label makes a full circle.
    m_labelColor->setStyleSheet(QStringLiteral("background:%1;border-radius: 12px;").arg(ChipColor(colorIndex)));
    // An empty name keeps the former initial, "Y" at first, while the name label goes blank.
    if (!name.isEmpty())
        m_label->setText(name.left(1));
    m_labelName->setText(name);
}
