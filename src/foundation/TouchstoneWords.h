// The words of the Touchstone format by index: the option-line keyword of a
// data format, its name in the header comment, and the S-parameter column
// names in file order. Any other index gives an empty text.

#pragma once

#include <QString>

QString TouchstoneFormatKeyword(int index); // "RI", "MA", "DB"
QString TouchstoneFormatName(int index);    // "Re/Im", "Mag/Ang", "dB/Ang"
QString SParameterName(int index);          // "S11", "S21", "S12", "S22"
