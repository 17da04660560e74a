#pragma once
// The contact picker: the enterprise's contacts grouped under index
// letters with a search field and an index bar, and the selected contacts
// as chips beside them, with Cancel and OK.

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QWidget>

class EnterpriseContact;
class NameCircleWidget;
class QLabel;
class QScrollArea;

namespace Ui {
class ContactList;
}

class ContactList : public QWidget {
    Q_OBJECT
public:
    explicit ContactList(QWidget* parent = nullptr);
    ~ContactList() override;

    // Reloads the list from the hub's contact list: after 100 ms one
    // contact every 5 ms. The selection stays.
    void setContactList();

    const QList<EnterpriseContact*>& selectedContacts() const { return m_lsSelectedContact; }

signals:
    void contactSelectFinished(QList<EnterpriseContact*>* list);
    void contactSelectCancel();
    void textChanged(QString text);
    void sigAddOneLabel(EnterpriseContact* pEC);
    void addLabelFinish();

public slots:
    void slotAddOneLabel(EnterpriseContact* pEC);
    void onAddLabelFinish();
    void onTimerAddContactLabel();
    void my_contactlist_selectChange();
    void alphabetClicked();

private slots:
    void on_lineEdit_textChanged(QString text);
    void on_lineEdit_returnPressed();
    void on_pushButtonOK_clicked();
    void on_pushButtonCancel_clicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void clearList();
    void refreshUI(bool resizeList);
    void buildAlphabetBar(const QList<EnterpriseContact*>& contacts);
    bool isSelected(int customerId) const;
    void addSelectedContact(const EnterpriseContact& contact);
    void removeSelectedContact(int customerId);
    void updateSelectedPanel();
    void scrollByWheel(int delta);
    static QMap<QString, QList<EnterpriseContact*>> groupByLetter(const QList<EnterpriseContact*>& contacts);

    Ui::ContactList* ui;
    QLabel* m_pNoSearchResult = nullptr;
    QScrollArea* m_pSelectedScroll = nullptr;
    QList<EnterpriseContact*> m_lsSearchContact;
    // Copies made by a search; m_lsSearchContact lists them.
    QList<EnterpriseContact*> m_lsSearchCopies;
    QMap<int, NameCircleWidget*> m_mapFullnameCheckWidget;
    QMap<QString, QLabel*> m_mapAlphabetLabel;
    QMap<QString, int> m_mapAlphabetPos;
    QList<QWidget*> m_lsAlphabetButtons;
    QString m_qstrCurrentLetter;
    int m_iRunningPos = 0;
    QString m_qstrSearchText;
    QList<EnterpriseContact*> m_lsSelectedContact;
    QMap<int, NameCircleWidget*> m_mapSelectedWidget;
    // The timed fill: the next contact to add, and the load it belongs to
    // (a new load ends the fill of the one before).
    int m_iFillIndex = 0;
    int m_iFillGeneration = 0;
    bool m_bFilling = false;
};

Q_DECLARE_METATYPE(QList<EnterpriseContact*>*)
