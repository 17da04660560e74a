#pragma once
// The rename dialog: one name field, "取消" and "确定". It hands the result
// (1 accepted, 0 cancelled or closed) and the name to its opener's callback
// and then removes itself.

#include <QDialog>
#include <QPoint>
#include <QString>

#include <functional>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

class MeetingModifyNameDlg final : public QDialog {
    Q_OBJECT
public:
    using Callback = std::function<void(int result, QString name)>;
    // The meeting room passes 16 as the maximum length, the discussion
    // group's member card 30.
    MeetingModifyNameDlg(QWidget* parent, Callback callback, QString name, int maxLength);

    QLineEdit* nameEdit() const { return m_nameEdit; }
    QPushButton* acceptButton() const { return m_acceptButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    QPushButton* closeButton() const { return m_pushButtonClose; }
    QString Name() const { return m_strName; }

private slots:
    void on_pushButtonClose_clicked() { Finish(0); }
    void on_cancelButton_clicked() { Finish(0); }
    void on_acceptButton_clicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void OnTextChanged(const QString& text);
    void Finish(int result);
    void LayoutControls();

    QFrame* m_frame = nullptr;
    QLabel* m_label = nullptr;
    QPushButton* m_pushButtonClose = nullptr;
    QLineEdit* m_nameEdit = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_acceptButton = nullptr;
    QString m_strName;
    bool m_bDragging = false;
    QPoint m_ptDragOffset;
    Callback m_callback;
    bool m_bFinished = false;
};
