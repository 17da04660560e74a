#pragma once
// The first start's consent to the service agreement and the privacy
// policy: exec() gives 1 only for "同意".

#include <QDialog>
#include <QPoint>

class QPushButton;
class QTextBrowser;

class mainui_privacyDlg : public QDialog {
    Q_OBJECT
public:
    explicit mainui_privacyDlg(QWidget* parent = nullptr);
    ~mainui_privacyDlg() override;

    // The paragraph indent for a kernel version: two spaces above build
    // 22000 (the last dot-separated number), else seven.
    static QString IndentFor(const QString& kernelVersion);

    QTextBrowser* textBrowser = nullptr;
    QPushButton* pushButtonAgree = nullptr;
    QPushButton* pushButtonNotAgree = nullptr;
    QPushButton* closeButton = nullptr;

public slots:
    void on_pushButtonAgree_clicked();
    void on_pushButtonNotAgree_clicked();
    void on_closeButton_clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QPoint m_lastPos;
};
