// The hold type of the active trace.

#pragma once

#include "PickListBase.h"

class THoldTypeListFrm : public TPickListFrm
{
    Q_OBJECT
public:
    explicit THoldTypeListFrm(QWidget *owner);
    QVector<TPickRow> Rows() const override;

protected:
    bool ReadValue(int &value) const override;
    void WriteValue(int value) override;
};
