#pragma once
// One entry of the home page's left column: an icon and a caption on a strip
// that turns light grey with a blue bar at its right edge while selected.

#include <QImage>
#include <QWidget>

class LabelForImage;
class QFrame;
class QLabel;

class SelectButton : public QWidget {
    Q_OBJECT
public:
    SelectButton(QWidget* parent, int index);

    // Select and raise mySigSelected; nothing when already selected.
    void selectAndNotify();
    // Select without a signal.
    void markSelected();
    bool IsSelected() const { return m_bSelected; }
    int Index() const { return m_iIndex; }

    static QString IconPath(int index);
    static QString Caption(int index);
    // How many times the class rendered its icons (once per process).
    static int IconRenderCount();

signals:
    void mySigSelected(uint index);

public slots:
    void mySlotSelected(uint index);
    void selectOther();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void SetSelectedLook(bool selected);

    QFrame* backFrame;
    LabelForImage* icon;
    QFrame* line;
    QLabel* text;
    bool m_bSelected = false;
    int m_iIndex;
};
