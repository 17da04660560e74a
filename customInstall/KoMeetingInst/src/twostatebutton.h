#pragma once

#include <QPushButton>

// A push button with a flag of its own that each click inverts; its picture
// comes from the style sheet (property "css"), the button is not checkable.
class TwoStateButton : public QPushButton {
    Q_OBJECT
public:
    bool isHovered() const { return m_hovered; }
    void setGeometryWithIcon(const QRect& rect);
    void resizeWithIcon(int w, int h);

protected:
    TwoStateButton(QWidget* parent, bool initial);
    bool state() const { return m_state; }
    // Stores the flag and reports it (each subclass with its own signal).
    void storeState(bool state);
    virtual void announce(bool state) = 0;
    bool event(QEvent* e) override;

private:
    bool m_hovered = false;
    bool m_state;
};
