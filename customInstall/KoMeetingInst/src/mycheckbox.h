#pragma once

#include "twostatebutton.h"

// The agreement tick box; starts unticked.
class MyCheckBox : public TwoStateButton {
    Q_OBJECT
public:
    explicit MyCheckBox(QWidget* parent = nullptr) : TwoStateButton(parent, false) {}
    bool isChecked() const { return state(); }
    void setChecked(bool checked) { storeState(checked); }

signals:
    void sgClicked(bool bChecked);

protected:
    void announce(bool state) override { emit sgClicked(state); }
};
