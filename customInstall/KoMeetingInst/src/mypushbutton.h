#pragma once

#include <QPushButton>

// A push button that swaps its own style text while hovered.
class MyPushButton : public QPushButton {
    Q_OBJECT
public:
    explicit MyPushButton(QWidget* parent = nullptr);
    void setNormalStyle(const QString& qss);
    void setHoverStyle(const QString& qss);
    void setGeometryWithIcon(const QRect& rect);
    void resizeWithIcon(int w, int h);

protected:
    bool event(QEvent* e) override;

private:
    QString m_normalStyle;
    QString m_hoverStyle;
};
