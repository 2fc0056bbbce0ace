// The Kaiser window of the active trace; a user window has no row.

#pragma once

#include "PickListBase.h"

class TWindowListFrm : public TPickListFrm
{
    Q_OBJECT
public:
    explicit TWindowListFrm(QWidget *owner);
    QVector<TPickRow> Rows() const override;

protected:
    bool ReadValue(int &value) const override;
    void WriteValue(int value) override;
};
