// The distance unit of the active trace.

#pragma once

#include "PickListBase.h"

class TMetricListFrm : public TPickListFrm
{
    Q_OBJECT
public:
    explicit TMetricListFrm(QWidget *owner);
    QVector<TPickRow> Rows() const override;

protected:
    bool ReadValue(int &value) const override;
    void WriteValue(int value) override;
};
