#pragma once
// The login pages' setup menu: one item, "网络检测", which asks for the
// network check.

#include <QImage>
#include <QMap>
#include <QRect>
#include <QString>
#include <QWidget>

class DlgMenuSetup : public QWidget {
    Q_OBJECT
public:
    struct Item {
        QRect rect;
        QString text;
        QString iconPath;
        QImage icon;
        bool hovered = false;
    };
    explicit DlgMenuSetup(QWidget* parent = nullptr);
    const QMap<QString, Item>& Items() const { return m_items; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int m_iItemCount = 1;
    int m_iItemHeight = 32;
    QMap<QString, Item> m_items;
};
