#pragma once

#include <QPushButton>

// A tick box drawn by the style sheet (property "css"); the flag is its own,
// the button is not checkable.
class MyCheckBox : public QPushButton {
    Q_OBJECT
public:
    explicit MyCheckBox(QWidget* parent = nullptr);
    bool isChecked() const { return m_checked; }
    void setChecked(bool checked);
    bool isHovered() const { return m_hovered; }
    void setGeometryWithIcon(const QRect& rect);
    void resizeWithIcon(int w, int h);

signals:
    void sgClicked(bool bChecked);

protected:
    bool event(QEvent* e) override;

private:
    bool m_hovered = false;
    bool m_checked = false;
};
