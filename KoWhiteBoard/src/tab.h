#pragma once

// The floating page navigator: left arrow, current page, "/", "10", right
// arrow. Shows the page the engine reports and asks for the one before or
// after it; pages run from 1 to 10.

#include "ratio.h"

#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;

class Tab : public QWidget, public Ratio {
    Q_OBJECT
public:
    explicit Tab(QWidget* parent = nullptr);

    void setCurPageNo(int pageNo);
    int curPageNo() const;
    void resetPages();
    void setPrevEnabled(bool enabled);
    void setNextEnabled(bool enabled);
    void setTextEnabled(QWidget* child, bool enabled);
    QSize sizeHint() const override;

    QPushButton* prevButton() const { return m_prev; }
    QPushButton* nextButton() const { return m_next; }
    QLabel* curLabel() const { return m_cur; }
    QLabel* countLabel() const { return m_count; }
    // The icon resource an arrow shows in its current state.
    QString prevIconName() const { return m_prevIcon; }
    QString nextIconName() const { return m_nextIcon; }

Q_SIGNALS:
    void switchPage(int newPage);

public Q_SLOTS:
    void move2CurScreen();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPushButton* m_prev;
    QPushButton* m_next;
    QLabel* m_cur;
    QLabel* m_slash;
    QLabel* m_count;
    QFrame* m_box;
    QString m_prevIcon;
    QString m_nextIcon;
};
