/*
 * Declares a dialog that is normally opened through its static functions. The modal ones block and
 * return the result; the others return at once with a pointer that is good only until the box is
 * answered, replaced, closed or destroyed. Fill stores what OnButton needs later, so the private
 * state always belongs to the latest fill.
 */
#pragma once
// The client's themed message box: modal with a result, or non-modal as the
// single box, a typed box (one per type) or a free box. The answer reaches
// the optional callback in every mode: 1 for OK, 0 for Cancel and close.

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace Ui {
class DlgTORMsgBox;
}

class DlgTORMsgBox : public QDialog {
    Q_OBJECT
public:
    typedef enum _MSB_EVENT {
        MSB_EVENT_GROUP_DISCUSS_END = 0, // the group discussion has ended
    } MSB_EVENT;
    using Callback = std::function<void(int, void*)>;

    DlgTORMsgBox(QWidget* parent, bool stayOnTop);
    ~DlgTORMsgBox() override;

    // A box without a parent is deleted before this returns, so the caller must not touch it
    // afterwards. A null box gives 0 and its callback is not called.
    static int MsgBoxExec(DlgTORMsgBox* box, QString title, QString message, Callback callback, bool themed,
                          QString okText, QString cancelText);
    static int ShowTORMsgBox(QString title, QString message, Callback callback, QWidget* parent, bool themed,
                             QString okText, QString cancelText, bool stayOnTop);
    static int ShowTORMsgBoxWithEvents(const QList<DlgTORMsgBox::_MSB_EVENT>& events, QString title, QString message,
                                       Callback callback, QWidget* parent, bool themed, QString okText,
                                       QString cancelText, bool stayOnTop);
    static DlgTORMsgBox* ShowSingleMsgBox(QString title, QString message, Callback callback, bool themed,
                                          QString okText, QString cancelText);
    static DlgTORMsgBox* ShowSingleMsgBoxOn(QString title, QString message, Callback callback, QWidget* parent,
                                            bool themed, QString okText, QString cancelText);
    static DlgTORMsgBox* ShowTypedMsgBox(int type, QString title, QString message, Callback callback,
                                         QWidget* parent, bool themed, QString okText, QString cancelText);
    static void CloseAll();
    static void EdnDlgCheckInTip();

    // Replaces the list of events that close this box as if cancelled.
    void SetCloseEvents(const QList<_MSB_EVENT>& events);

    // Read-only views of the records.
    static DlgTORMsgBox* SingleBox();
    // Null when no box of this type is on record.
    static DlgTORMsgBox* TypedBox(int type);
    static int TypedBoxCount();

signals:
    void sgMsbEvent(DlgTORMsgBox::MSB_EVENT ev);

public slots:
    void slMsbEvent(int ev);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Fill(const QString& title, const QString& message, Callback callback, bool themed, const QString& okText,
              const QString& cancelText);
    void ApplyLook(bool themed);
    void OnButton(int result);
    void ShowOnTop();

    // The Ui class is only declared here, so the destructor has to be defined in the source file,
    // where the type is complete.
    std::unique_ptr<Ui::DlgTORMsgBox> ui;
    // May be empty; OnButton checks before calling.
    Callback m_callback;
    void* m_userData = nullptr;
    QList<_MSB_EVENT> m_closeEvents;
    // True only while MsgBoxExec is inside exec().
    bool m_inExec = false;
};
