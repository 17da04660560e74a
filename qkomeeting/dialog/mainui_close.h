#pragma once
// Asked at the first close of the start-up or main window: quit the
// program, or hide it in the task bar. The answer becomes the user's close
// behaviour and is not asked again.

#include <QDialog>

namespace Ui {
class mainui_closeClass;
}

class mainui_close : public QDialog {
    Q_OBJECT

public:
    explicit mainui_close(QWidget* parent = nullptr);
    ~mainui_close() override;

signals:
    // Asks the main window to hide itself.
    void sigHideMainui();

protected:
    // The main window is greyed while the question shows.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private slots:
    void on_pbClose_clicked();
    void on_pbCancel_clicked();
    void on_pbExit_clicked();
    void on_pbHide_clicked();

private:
    Ui::mainui_closeClass* ui;
};
