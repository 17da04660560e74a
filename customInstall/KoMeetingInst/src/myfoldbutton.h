#pragma once

#include "twostatebutton.h"

// The fold arrow of an options area; starts folded.
class MyFoldButton : public TwoStateButton {
    Q_OBJECT
public:
    explicit MyFoldButton(QWidget* parent = nullptr) : TwoStateButton(parent, true) {}
    bool isFolded() const { return state(); }
    void setFolded(bool folded) { storeState(folded); }

signals:
    void sgFoldState(bool bFolded);

protected:
    void announce(bool state) override { emit sgFoldState(state); }
};
