#pragma once
// The small pop-up with two check boxes beside an arrow of the share tool
// bar. It knows nothing of their meaning: the owner sets the texts and the
// ticks and receives both ticks together after every click. It closes itself
// on a focus change elsewhere and keeps the sharers' annotation mode.

#include <QString>
#include <QWidget>

class QCheckBox;
class QFrame;
class DlgShareToolBar;

class DlgShareToolAnnotateMenu final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 158;
    static constexpr int kHeight = 84;
    // A focus change elsewhere hides the menu this much later.
    static constexpr int kFocusOutHideMs = 100;

    explicit DlgShareToolAnnotateMenu(DlgShareToolBar* parent);

    void InitSlotMap();
    void SetMenuText(const QString& text1, const QString& text2);
    void SetCheckedMenu1(bool checked);
    void SetCheckedMenu2(bool checked);
    QCheckBox* CheckBox1() const { return checkBoxMenu1; }
    QCheckBox* CheckBox2() const { return checkBoxMenu2; }

signals:
    void sigCheckedAnnonateOrShareMenu(bool CheckedAllowAnnonateOrShareAudio,
                                       bool bCheckedShowAnnonateNameOrVideoSmoothPriority);

public slots:
    void on_checkBoxMenu1_clicked();
    void on_checkBoxMenu2_clicked();
    void OnUpdateSwitchStates(QString strJson, QString strShareUid);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void OnBoxClicked(int which);
    void OnFocusOut();

    QFrame* frameAnnotateMenu = nullptr;
    QCheckBox* checkBoxMenu1 = nullptr;
    QCheckBox* checkBoxMenu2 = nullptr;
};
