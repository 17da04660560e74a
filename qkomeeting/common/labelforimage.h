#pragma once
// A label that paints one picture stretched over its whole area.

#include <QImage>
#include <QLabel>

class LabelForImage : public QLabel {
    Q_OBJECT
public:
    explicit LabelForImage(QWidget* parent = nullptr);

    // A file that cannot be read leaves no picture. Neither setter repaints.
    void SetImageFile(const QString& path);
    void SetImage(const QImage& image);
    QImage Image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
};
