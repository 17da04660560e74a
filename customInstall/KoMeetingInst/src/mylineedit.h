#pragma once

#include <QLineEdit>

// A line edit that swaps its own style text while hovered.
class MyLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit MyLineEdit(QWidget* parent = nullptr);
    void setNormalStyle(const QString& qss);
    void setHoverStyle(const QString& qss);

protected:
    bool event(QEvent* e) override;

private:
    QString m_normalStyle;
    QString m_hoverStyle;
};
