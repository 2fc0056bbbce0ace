// The data math of the active trace; OFF while it has no compatible memory.

#pragma once

#include "PickListBase.h"

class TDataMathListFrm : public TPickListFrm
{
    Q_OBJECT
public:
    explicit TDataMathListFrm(QWidget *owner);
    QVector<TPickRow> Rows() const override;

protected:
    bool ReadValue(int &value) const override;
    void WriteValue(int value) override;
};
