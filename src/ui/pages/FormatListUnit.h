// The format of the active trace (format 16 has no row).

#pragma once

#include "PickListBase.h"

class TFormatListFrm : public TPickListFrm
{
    Q_OBJECT
public:
    explicit TFormatListFrm(QWidget *owner);
    QVector<TPickRow> Rows() const override;

protected:
    bool ReadValue(int &value) const override;
    void WriteValue(int value) override;
};
