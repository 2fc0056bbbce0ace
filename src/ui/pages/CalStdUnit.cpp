/*
 * Maps between the caller's standard type and the five list rows; a type outside Open to Thru is
 * shown as row 4.
 */
#include "CalStdUnit.h"

#include "CalKitsDM.h"

namespace
{

constexpr int DataRow = 4;

} // namespace

TCalStdFrm::TCalStdFrm(QWidget *owner, std::int32_t &type)
    : TPickListFrm(owner, QStringLiteral("Standard Type"), 5), FType(type)
{
    // This changes the caller's variable before a choice is made: 7 becomes 4 here.
    if (FType > stThru)
        FType = DataRow;
    Construct();
}

QVector<TPickRow> TCalStdFrm::Rows() const
{
    return {
        {QStringLiteral("Open"), 0},
        {QStringLiteral("Short"), 1},
        {QStringLiteral("Load"), 2},
        {QStringLiteral("Thru"), 3},
        {QStringLiteral("Data-Based"), DataRow},
    };
}

bool TCalStdFrm::ReadValue(int &value) const
{
    value = FType >= stOpen && FType <= stThru ? FType : DataRow;
    return true;
}

void TCalStdFrm::WriteValue(int value)
{
    FType = value == DataRow ? stData : value;
}
