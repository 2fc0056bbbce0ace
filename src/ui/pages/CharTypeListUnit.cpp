/*
 * Offers the four characterization sets, reading and writing the selection directly in the module
 * object.
 */
#include "CharTypeListUnit.h"

#include "Ecalunit.h"

TCharTypeFrm::TCharTypeFrm(QWidget *owner)
    : TPickListFrm(owner, QStringLiteral("Characterization"), 4)
{
    Construct();
}

QVector<TPickRow> TCharTypeFrm::Rows() const
{
    return {{QStringLiteral("Factory"), 0},
            {QStringLiteral("User 1"), 1},
            {QStringLiteral("User 2"), 2},
            {QStringLiteral("User 3"), 3}};
}

bool TCharTypeFrm::ReadValue(int &value) const
{
    // Without a module there is no current set to report, and WriteValue does nothing.
    if (!ECal)
        return false;
    value = ECal->Characterization();
    return true;
}

void TCharTypeFrm::WriteValue(int value)
{
    if (ECal)
        ECal->SetCharacterization(value);
}
