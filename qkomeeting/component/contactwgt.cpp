/*
 * Draws an avatar from two labels laid over each other, a circle picture below and centred letters
 * on top. Both constructors store the values and leave the set-up to init, which differs between
 * the fixed and the sized form only in the text and a final alignment of the labels. Releasing the
 * mouse reports the stored id through ItemClick.
 */
#include "contactwgt.h"

#include "commonresources.h"
#include "common/utility.h"
#include "ui_contactwgt.h"

#include <QImage>
#include <QPixmap>

namespace {

constexpr int kFixedSize = 36; // px

QString HeadImagePath(int colorIndex)
{
    switch (colorIndex) {
    case 0:
        return QStringLiteral(":/Image/login/headcolorpurple.svg");
    case 2:
        return QStringLiteral(":/Image/login/headcolorgreen.svg");
    case 3:
        return QStringLiteral(":/Image/login/headcolorpink.svg");
    case 4:
        return QStringLiteral(":/Image/login/zengjiacanhuiren.png");
    default:
        return QStringLiteral(":/Image/login/headcolorblue.svg");
    }
}

// The picture at twice the label's size (sharp on scaled screens), shown scaled.
QPixmap CirclePixmap(const QString& path, QSize labelSize)
{
    return QPixmap::fromImage(
        QImage(path).scaled(labelSize * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

} // namespace

ContactWgt::ContactWgt(int id, QString name, QWidget* parent, int colorIndex)
    : QWidget(parent)
    , ui(new Ui::ContactWgt)
    , m_iId(id)
    , m_iColorIndex(colorIndex)
    , m_qstrName(std::move(name))
{
    init(kFixedSize, true);
}

ContactWgt::ContactWgt(int size, int id, QString name, QWidget* parent, int colorIndex)
    : QWidget(parent)
    , ui(new Ui::ContactWgt)
    , m_iId(id)
    , m_iColorIndex(colorIndex)
    , m_qstrName(std::move(name))
{
    init(size, false);
}

ContactWgt::~ContactWgt()
{
    delete ui;
}

void ContactWgt::init(int size, bool fixedForm)
{
    InitCommonResources();
    ui->setupUi(this);
    SetThemeStyleSheet(this, QStringLiteral(":/qss/component/contactwgt.qss"));
    // Has to come before the picture is made, as CirclePixmap takes its size from the label: 36 px
    // gives a picture of 72 px.
    ui->circleLable->setGeometry(0, 0, size, size);
    ui->circleLable->setPixmap(CirclePixmap(HeadImagePath(1), ui->circleLable->size()));
    SetHeadImage(m_iColorIndex);
    ui->surnameLabel->setAlignment(Qt::AlignCenter);
    ui->surnameLabel->setGeometry(0, 0, size, size);
    // An empty name gives the same sign in both forms.
    if (m_qstrName.isEmpty())
        ui->surnameLabel->setText(tr("我"));
    else if (fixedForm)
        ui->surnameLabel->setText(GetNameHeadText(m_qstrName).toUpper());
    else
        ui->surnameLabel->setText(m_qstrName.left(1));
    setFixedSize(size, size);
    if (fixedForm)
        ui->surnameLabel->setGeometry(ui->circleLable->geometry());
}

// Remembers the index so that SetCircleSize can draw the same colour again.
void ContactWgt::SetHeadImage(int colorIndex)
{
    m_iColorIndex = colorIndex;
    ui->circleLable->setPixmap(CirclePixmap(HeadImagePath(colorIndex), ui->circleLable->size()));
}

void ContactWgt::SetCircleSize(QSize size)
{
    m_circleSize = size;
    // Resized before SetHeadImage, which reads the label's size to scale the picture.
    ui->circleLable->setFixedSize(size);
    setFixedSize(size);
    SetHeadImage(m_iColorIndex);
}

void ContactWgt::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class ignores the event, so the release also travels on to the parent widget.
    // ItemClick follows for any mouse button.
    QWidget::mouseReleaseEvent(event);
    emit ItemClick(m_iId);
}
