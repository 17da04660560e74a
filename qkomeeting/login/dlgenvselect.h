#pragma once
// The hidden environment choice of the start-up window: production
// (internal or internet), test or development; saving applies it at once.

#include <QDialog>

class QComboBox;

class DlgEnvSelect : public QDialog {
    Q_OBJECT
public:
    explicit DlgEnvSelect(QWidget* parent = nullptr);

public slots:
    void on_comboBoxSelectEnv_currentIndexChanged(int index);
    void on_pushButtonSave_clicked();

private:
    QComboBox* comboBoxSelectEnv;
};
