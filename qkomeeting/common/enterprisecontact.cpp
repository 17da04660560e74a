/*
 * Builds contact records and derives their initials from the trimmed name; an empty name leaves
 * both initials empty.
 */
#include "enterprisecontact.h"

#include "common/utility.h"
#include "qglobaldata.h"

EnterpriseContact::EnterpriseContact() = default;

EnterpriseContact::EnterpriseContact(int leadingNumber, int customerId, QString name, QString secondText, QString)
    : MyContact(name, customerId, secondText)
    , m_iLeadingNumber(leadingNumber)
    , m_iCustomerID(customerId)
    , m_qstrName(name.trimmed())
    , m_qstrSecondText(secondText)
{
    if (!m_qstrName.isEmpty()) {
        m_qstrUpperInitials = GetNameHeadText(m_qstrName).toUpper();
        // Works on the upper-case head text set just above, so the order matters.
        m_qstrInitialLetter = QGlobalData::Instance()->GetPinYinOfText(m_qstrUpperInitials).left(1);
    }
}

EnterpriseContact::EnterpriseContact(QString name)
    : MyContact(name)
{
}

EnterpriseContact::EnterpriseContact(const EnterpriseContact& other)
    : EnterpriseContact(&other)
{
}

// Copies through the defaulted assignment, base included, so new fields follow by themselves. The
// pointer must not be null.
EnterpriseContact::EnterpriseContact(const EnterpriseContact* other)
{
    *this = *other;
    m_qstrUpperInitials = m_qstrUpperInitials.toUpper();
}
