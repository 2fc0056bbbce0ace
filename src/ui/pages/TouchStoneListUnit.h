// The number pairs of a saved Touchstone file.

#pragma once

#include "PickListBase.h"

class TTouchStoneListFrm : public TPickListFrm
{
    Q_OBJECT
public:
    explicit TTouchStoneListFrm(QWidget *owner);
    QVector<TPickRow> Rows() const override;

protected:
    bool ReadValue(int &value) const override;
    void WriteValue(int value) override;
};
