#pragma once
// A participant chip of the layout dialog's custom order: a coloured circle
// with the name's first character, and the name with its role mark.

#include <QString>
#include <QWidget>

class QFrame;
class QLabel;

class LayoutContactFrame final : public QWidget {
    Q_OBJECT
public:
    explicit LayoutContactFrame(QWidget* parent = nullptr);

    // The colour of a chip's circle by the participant's colour index.
    static QString ChipColor(int index);
    void SetContact(const QString& name, int colorIndex);

    QString m_strUserId;
    QString m_strName;
    int m_iColorIndex = 0;

    QLabel* labelColor() const { return m_labelColor; }
    QLabel* initialLabel() const { return m_label; }
    QLabel* nameLabel() const { return m_labelName; }

private:
    QFrame* m_frame = nullptr;
    QLabel* m_labelColor = nullptr;
    QLabel* m_label = nullptr;
    QLabel* m_labelName = nullptr;
};
