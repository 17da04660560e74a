#pragma once
// The "loading" row at the bottom of a list while more entries load: a
// spinning icon and a text. It owns the list item that holds it.

#include <QWidget>

class QListWidgetItem;
class QTimer;

namespace Ui {
class ListLoadingItemWgt;
}

class ListLoadingItemWgt : public QWidget {
    Q_OBJECT
public:
    explicit ListLoadingItemWgt(QWidget* parent = nullptr);
    // Deletes m_pListItem, which takes the row off its list.
    ~ListLoadingItemWgt() override;

    void StartAnimation();

    // Set by the owner: the row that holds this widget.
    QListWidgetItem* m_pListItem = nullptr;

public slots:
    void onTimeout();

private:
    Ui::ListLoadingItemWgt* ui;
    QTimer* m_timer;
    int m_angle = 0;
};
