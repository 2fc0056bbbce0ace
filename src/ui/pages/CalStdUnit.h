// The type of one standard of a calibration kit: Open, Short, Load, Thru or
// Data-Based. Ok writes the type into the caller's variable; the caller
// applies it.

#pragma once

#include "PickListBase.h"

#include <cstdint>

class TCalStdFrm : public TPickListFrm
{
    Q_OBJECT
public:
    // type: the caller's variable, which outlives the picker. A value above
    // 3 becomes 4 there; a value above 3 or a negative one (None) opens on
    // "Data-Based".
    TCalStdFrm(QWidget *owner, std::int32_t &type);
    QVector<TPickRow> Rows() const override;

protected:
    bool ReadValue(int &value) const override;
    void WriteValue(int value) override;

private:
    std::int32_t &FType;
};
