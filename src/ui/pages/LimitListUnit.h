// The type of a limit segment: off, lower or upper limit. It writes the
// chosen row into the integer it was given.

#pragma once

#include "PickListBase.h"

class TLimitListFrm : public TPickListFrm
{
    Q_OBJECT
public:
    TLimitListFrm(QWidget *owner, int &type);
    QVector<TPickRow> Rows() const override;

protected:
    bool ReadValue(int &value) const override;
    void WriteValue(int value) override;

private:
    int &FType;
};
