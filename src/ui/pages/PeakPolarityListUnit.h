// The peak polarity of the active marker: positive, negative or both.

#pragma once

#include "PickListBase.h"

class TPeakPolarityListFrm : public TPickListFrm
{
    Q_OBJECT
public:
    explicit TPeakPolarityListFrm(QWidget *owner);
    QVector<TPickRow> Rows() const override;

protected:
    bool ReadValue(int &value) const override;
    void WriteValue(int value) override;
};

// The three rows of the polarity and transition lists.
QVector<TPickRow> PolarityRows();
