/*
 * Offers a pick list of 26 fixed states and edits an integer owned by the caller. The value is
 * read and written through the pointer given to the constructor, so that integer must outlive the
 * list.
 */
#include "StateListUnit.h"

#include "emiSGrid.h"

#include <stdexcept>

TStateListFrm::TStateListFrm(QWidget *owner, int *value)
    : TPickListFrm(owner, QStringLiteral("Type"), 7,
                   TPickListFrm::pfScrollBar | TPickListFrm::pfKeepTopRow),
      FValue(value)
{
    // The caller's value must be one of the rows.
    if (!FValue || *FValue < 0 || *FValue >= Rows().size())
        throw std::out_of_range("Grid index out of range");
    // Runs here because the base constructor could not yet reach this class's Rows and ReadValue;
    // by now FValue is set and checked as well.
    Construct();
}

QVector<TPickRow> TStateListFrm::Rows() const
{
    // The number of a row equals its position, from 0 to 25. The constructor's range check relies
    // on this, so a new row belongs at the end with the next number.
    return {
        {QStringLiteral("Short All Ports"), 0},    {QStringLiteral("Open All Ports"), 1},
        {QStringLiteral("Load All Ports"), 2},     {QStringLiteral("Thru A-B"), 3},
        {QStringLiteral("Short All Load A"), 4},   {QStringLiteral("Short All Load B"), 5},
        {QStringLiteral("Confidence Check"), 6},   {QStringLiteral("Load 2 All Ports"), 7},
        {QStringLiteral("Open 2 All Ports"), 8},   {QStringLiteral("Short All Load C"), 9},
        {QStringLiteral("Short All Load D"), 10},  {QStringLiteral("Thru A-C"), 11},
        {QStringLiteral("Thru A-D"), 12},          {QStringLiteral("Thru B-C"), 13},
        {QStringLiteral("Thru B-D"), 14},          {QStringLiteral("Thru C-D"), 15},
        {QStringLiteral("Short All Open2 A"), 16}, {QStringLiteral("Short All Open2 B"), 17},
        {QStringLiteral("Load All Open2 A"), 18},  {QStringLiteral("Load All Open2 B"), 19},
        {QStringLiteral("Load1 B Open1 A"), 20},   {QStringLiteral("Load1 A Open1 B"), 21},
        {QStringLiteral("Load1 A Load2 B"), 22},   {QStringLiteral("Load1 B Load2 A"), 23},
        {QStringLiteral("Load2 A Open1 B"), 24},   {QStringLiteral("Load2 B Open1 A"), 25},
    };
}

bool TStateListFrm::ReadValue(int &value) const
{
    value = *FValue;
    return true;
}

void TStateListFrm::WriteValue(int value)
{
    *FValue = value;
}
