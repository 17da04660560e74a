/*
 * Keeps one image and scales it to the label's rectangle, ignoring proportions; without an image
 * nothing is drawn, not even QLabel's text.
 */
#include "labelforimage.h"

#include <QPainter>

LabelForImage::LabelForImage(QWidget* parent)
    : QLabel(parent)
{
}

void LabelForImage::SetImageFile(const QString& path)
{
    m_image = QImage(path);
}

void LabelForImage::SetImage(const QImage& image)
{
    m_image = image;
}

void LabelForImage::paintEvent(QPaintEvent*)
{
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), m_image);
}
