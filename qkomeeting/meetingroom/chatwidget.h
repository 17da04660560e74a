#pragma once
// The meeting room's chat panel: the message bubbles above a bottom area
// with the target picker ("所有人" or one joined participant), save, input
// and send. Messages travel as chat records (chatrecord.h) over the engine's
// custom-message channel; everything shown is kept as plain-text history
// that a save writes to "<store>/chat/yyyyMMddhhmmss.txt".

#include "panelparticipants.h"
#include "toast.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <map>
#include <string>

class ChatMessageWidget;
class ComboBoxForChatUserList;
class CVideoCtrl;
class QFrame;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;

class ChatWidget : public QDialog, public IToastMsg {
    Q_OBJECT
public:
    explicit ChatWidget(QWidget* parent = nullptr);
    ~ChatWidget() override;

    // Picker rows from the user video map (or the records the room made of it).
    void UpdateCustomersList(const std::map<std::string, CVideoCtrl*>& users);
    void UpdateCustomersList(const std::vector<PanelParticipant>& users);
    void SetReceivedMessage(QString& msg, QString& from, QString& to, bool flag);
    void SetDiscussAllMessage(const QString& msg, QString& from, QString& to, int type);
    // False when no picker row holds that user id.
    bool SelectTargetUser(const std::string& userId);
    bool SelectTargetUser(CVideoCtrl* user);
    void SetPanelStyle(bool floating);
    void SetAttendeePanel(QWidget* host);
    void RefreshMessages();

    void OnToastMsg(QString) override {}

    // For the room and its tests.
    QListWidget* widgetMsgList() const { return m_widgetMsgList; }
    QPlainTextEdit* plainTextEdit() const { return m_plainTextEdit; }
    ComboBoxForChatUserList* comboBoxName() const { return m_comboBoxName; }
    QPushButton* pushButtonSend() const { return m_pushButtonSend; }
    QPushButton* pushButtonSave() const { return m_pushButtonSave; }
    QFrame* frameBottom() const { return m_frameBottom; }
    const QStringList& History() const { return m_listHistory; }
    const QList<ChatMessageWidget*>& Bubbles() const { return m_listMsgWidget; }
    QString SelectedUserId() const { return m_strSelectedUserID; }
    // The last file a save wrote (empty before).
    QString LastSavedFile() const { return m_strLastSavedFile; }

signals:
    // Declared for the room, which connects it; the panel never raises it.
    void sendMessage_clicked(QString to, QString msg);
    void sigSaveChat();
    void sigShowChat(bool bShow);
    // For the share tip bar, which the room connects: the panel was shown; a
    // message arrived while it was hidden.
    void sigShowChatWidget();
    void sigHadRecvMessage();

public slots:
    void on_comboBoxName_currentIndexChanged(QString text);
    void on_pushButtonSave_clicked();
    void on_pushButtonSend_clicked();
    void on_toast_close();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void BuildForm();
    void UpdateLayout();
    QString GetDisplayName(const QString& userId) const;
    void GetAndSendMsg();
    void SaveMessage();
    void ShowMessage(const QString& from, const QString& to, const QString& msg, int type, int align, bool self);
    void addMessage(const QString& from, const QString& to, const QString& msg, int type, int align, bool self);
    void ReplaceTailRow();
    void Tip(const QString& text);

    // The form.
    QFrame* m_frameChat = nullptr;
    QListWidget* m_widgetMsgList = nullptr;
    QFrame* m_frameBottom = nullptr;
    QLabel* m_labelSendTo = nullptr;
    QPlainTextEdit* m_plainTextEdit = nullptr;
    ComboBoxForChatUserList* m_comboBoxName = nullptr;
    QPushButton* m_pushButtonSave = nullptr;
    QPushButton* m_pushButtonSend = nullptr;

    QStringList m_listHistory;
    QString m_strSelectedUserID = QStringLiteral("all");
    bool m_bFloat = false;
    QPointer<Toast> m_pSaveToast; // cleared when the toast goes, also with the panel
    QListWidgetItem* m_pTailItem = nullptr;
    QList<ChatMessageWidget*> m_listMsgWidget;
    std::map<int, std::string> m_mapIndexUserID;
    QString m_strLastSavedFile;
};
