#pragma once
// One contact of the user's enterprise, as the web API lists it, or a
// participant for whom the meeting room acts.

#include "mycontact.h"

#include <QString>

class EnterpriseContact : public MyContact {
public:
    EnterpriseContact();
    // From a web API entry: its leading number, the customer id, the name
    // and the second text (shown as the name when the name is empty). The
    // last text is not used.
    EnterpriseContact(int leadingNumber, int customerId, QString name, QString secondText, QString unused);
    // From a name alone (the meeting room's participants).
    explicit EnterpriseContact(QString name);
    EnterpriseContact(const EnterpriseContact& other);
    explicit EnterpriseContact(const EnterpriseContact* other);
    EnterpriseContact& operator=(const EnterpriseContact& other) = default;
    ~EnterpriseContact() override = default;

    int GetLeadingNumber() const { return m_iLeadingNumber; }
    int GetCustomerID() const { return m_iCustomerID; }
    QString GetName() const { return m_qstrName; }
    QString GetUpperInitials() const { return m_qstrUpperInitials; }
    QString GetInitialLetter() const { return m_qstrInitialLetter; }
    QString GetSecondText() const { return m_qstrSecondText; }

    // Set by the meeting room when the record stands for a participant.
    QString m_qstrUserID;
    int m_iAttributeA = 3;
    int m_iAttributeB = 0;
    bool m_bFlags[4] = {false, false, false, false};
    QString m_qstrExtra[2];
    int m_iAttributeC = 0;

private:
    int m_iLeadingNumber = 0;
    int m_iCustomerID = 0;
    QString m_qstrName;
    QString m_qstrUpperInitials;
    QString m_qstrInitialLetter;
    QString m_qstrSecondText;
};
