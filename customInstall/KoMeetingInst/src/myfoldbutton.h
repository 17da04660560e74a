#pragma once

#include <QPushButton>

// The fold arrow of an options area, drawn by the style sheet (property
// "css"); starts folded.
class MyFoldButton : public QPushButton {
    Q_OBJECT
public:
    explicit MyFoldButton(QWidget* parent = nullptr);
    bool isFolded() const { return m_folded; }
    void setFolded(bool folded);
    bool isHovered() const { return m_hovered; }
    void setGeometryWithIcon(const QRect& rect);
    void resizeWithIcon(int w, int h);

signals:
    void sgFoldState(bool bFolded);

protected:
    bool event(QEvent* e) override;

private:
    bool m_hovered = false;
    bool m_folded = true;
};
