/*
 * Holds the unit rules for numbers and the limits for lists, which descriptors pick by index, so
 * the entries must keep the order of the record enums.
 */
#include "ScpiTable.h"

const TScpiNumberRecordData ScpiNumberRecords[NumRecordCount] = {
    {UnitNone, {UnitEnd}, 0},
    {UnitHz, {UnitEnd}, 0},
    {UnitS, {UnitEnd}, 0},
    {UnitOhm, {UnitEnd}, 0},
    {UnitDb, {UnitEnd}, 0},
    {UnitF, {UnitEnd}, 0},
    {UnitH, {UnitEnd}, 0},
    {UnitDeg, {UnitEnd}, 0},
    {UnitDbm, {UnitW, UnitDbw, UnitEnd}, 0},
    {UnitNone, {UnitHz, UnitS, UnitW, UnitDbm, UnitDbw, UnitEnd}, 0},
    {UnitNone, {UnitDb, UnitDeg, UnitS, UnitU, UnitEnd}, 0},
};

const TScpiListRecordData ScpiListRecords[2] = {
    {1 | 2, 0, 0},
    {4, 0, 255},
};
