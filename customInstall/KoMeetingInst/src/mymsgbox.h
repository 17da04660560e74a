/*
 * Declares a modal dialog that puts up to two lines of text to the user and hands the answer back
 * as the result of question(). Texts, alignment and the visible buttons have their own setters,
 * and the drag flag and position live on between mouse events.
 */
#pragma once

#include <QDialog>
#include <QPoint>

class QFrame;
class QLabel;
class MyPushButton;

// The frameless question box used for every confirmation.
class MyMsgBox : public QDialog {
    Q_OBJECT
public:
    explicit MyMsgBox(QWidget* parent = nullptr);
    ~MyMsgBox() override;

    // Runs the box modally: 1 after OK, 0 after cancel, close or rejection.
    int question(const QString& line1, const QString& line2);
    void setLines(const QString& line1, const QString& line2);
    void setTitle(const QString& text);
    void setLineAlignment(Qt::Alignment a1, Qt::Alignment a2);
    void setButtonTexts(const QString& ok, const QString& cancel);
    void showButtons(bool bCancel, bool bOK);

    struct Form {
        QFrame* frame = nullptr;
        MyPushButton* btnClose = nullptr;
        QLabel* lblLine1 = nullptr;
        MyPushButton* btnOK = nullptr;
        QLabel* lblTitle = nullptr;
        QLabel* lblLine2 = nullptr;
        MyPushButton* btnCancel = nullptr;
    };
    // The pointers cannot be replaced through this reference, but the widgets they point to can
    // still be changed. ui must already be set.
    const Form& form() const { return *ui; }

private slots:
    void on_btnOK_clicked();
    void on_btnCancel_clicked();
    void on_btnClose_clicked();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    bool m_dragging = false;
    QPoint m_dragPos;
    Form* ui;
};
