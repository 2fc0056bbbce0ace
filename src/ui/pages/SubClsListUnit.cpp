/*
 * Lists the converter's candidates for one kind, with the candidate index as the row value, and
 * passes the choice straight back to the converter.
 */
#include "SubClsListUnit.h"

TSubClsListFrm::TSubClsListFrm(QWidget *owner, int kind, TSubClassCandidates *converter)
    : TPickListFrm(owner, QStringLiteral("PX2ME SubClass"), 5), FKind(kind), FConverter(converter)
{
    Construct();
}

QVector<TPickRow> TSubClsListFrm::Rows() const
{
    QVector<TPickRow> rows;
    // Without a converter the list is empty, and ReadValue and WriteValue do nothing either.
    const int count = FConverter ? FConverter->CandidateCount(FKind) : 0;
    for (int i = 0; i < count; ++i)
        rows.push_back({FConverter->SubClassName(FKind, i), i, true});
    return rows;
}

bool TSubClsListFrm::ReadValue(int &value) const
{
    if (!FConverter)
        return false;
    value = FConverter->Chosen(FKind);
    return true;
}

void TSubClsListFrm::WriteValue(int value)
{
    if (FConverter)
        FConverter->Select(FKind, value);
}
