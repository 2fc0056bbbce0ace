// The shape of the active trace's time gate.

#pragma once

#include "PickListBase.h"

class TGatingShapeFrm : public TPickListFrm
{
    Q_OBJECT
public:
    explicit TGatingShapeFrm(QWidget *owner);
    QVector<TPickRow> Rows() const override;

protected:
    bool ReadValue(int &value) const override;
    void WriteValue(int value) override;
};
