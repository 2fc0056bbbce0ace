// How the marker read-outs of the active channel window line up.

#pragma once

#include "PickListBase.h"

class TAllignListFrm : public TPickListFrm
{
    Q_OBJECT
public:
    explicit TAllignListFrm(QWidget *owner);
    QVector<TPickRow> Rows() const override;

protected:
    bool ReadValue(int &value) const override;
    void WriteValue(int value) override;
};
