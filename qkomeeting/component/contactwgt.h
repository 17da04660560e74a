#pragma once
// The round avatar of a person without a picture: a coloured circle with
// one or two letters of the name, or "我" without a name.

#include <QSize>
#include <QString>
#include <QWidget>

namespace Ui {
class ContactWgt;
}

class ContactWgt : public QWidget {
    Q_OBJECT
public:
    // The fixed form, 36 × 36, with the name's short form upper-cased.
    ContactWgt(int id, QString name, QWidget* parent = nullptr, int colorIndex = 0);
    // The sized form, size × size, with the name's first character.
    ContactWgt(int size, int id, QString name, QWidget* parent = nullptr, int colorIndex = 0);
    ~ContactWgt() override;

    // 0 purple, 1 blue, 2 green, 3 pink, 4 the add-participant sign; else blue.
    void SetHeadImage(int colorIndex);
    void SetCircleSize(QSize size);
    int Id() const { return m_iId; }
    QString Name() const { return m_qstrName; }

signals:
    void ItemClick(int id);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void init(int size, bool fixedForm);

    Ui::ContactWgt* ui;
    int m_iId;
    int m_iColorIndex;
    QString m_qstrName;
    QSize m_circleSize;
};
