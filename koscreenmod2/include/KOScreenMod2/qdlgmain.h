#pragma once

#include <KOScreenMod2/koscreentypes.h>

#include <QDialog>

class QDlgScreen;

// The module window placed in the host's widget; it holds the screen dialog.
class KOSCREEN_EXPORT QDlgMain : public QDialog {
    Q_OBJECT
public:
    explicit QDlgMain(QWidget* parent = nullptr);
    ~QDlgMain() override;

    QDlgScreen* GetDlgScreenPtr();

protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QDlgScreen* m_pDlgScreen = nullptr;
};
