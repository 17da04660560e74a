#pragma once
// The dual-display dialog: extend or clone the desktop over two displays,
// and swap the room and the second-display window. It asks the system,
// stays busy for 2 s after a change and then reads the state again.

#include <QDialog>
#include <QPoint>

class LoadingWgt;
class QLabel;
class QPushButton;
class QRadioButton;

class MultiDisplayConfigDlg : public QDialog {
    Q_OBJECT
public:
    explicit MultiDisplayConfigDlg(QWidget* parent = nullptr);
    ~MultiDisplayConfigDlg() override;

    // 1 cloned displays, 2 extended desktop, any other value another
    // topology (0 when the system does not tell).
    static int GetDisplayMode();
    void UpdateState();
    void SetBusy(bool busy);
    LoadingWgt* BusyIndicator() const { return m_pLoading; }

    QLabel* lblSubtitle = nullptr;
    QRadioButton* radioButton = nullptr;
    QRadioButton* radioButton_2 = nullptr;
    QPushButton* pbSwitchMasterandslave = nullptr;
    QPushButton* pbClose = nullptr;

private slots:
    void on_pbClose_clicked();
    void on_pbSwitchMasterandslave_clicked();
    void on_radioButton_clicked();
    void on_radioButton_2_clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void ChangeMode(int mode, const char* logLine);
    void CheckModeButton(int mode);

    bool m_bPressed = false;
    QPoint m_ptDragOffset;
    LoadingWgt* m_pLoading = nullptr;
};
