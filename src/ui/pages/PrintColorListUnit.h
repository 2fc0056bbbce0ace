// The colours of a printed screen.

#pragma once

#include "PickListBase.h"

// Pick list of three print colour modes, supplying its rows and the access to the stored choice.
class TPrintColorListFrm : public TPickListFrm
{
    Q_OBJECT
public:
    explicit TPrintColorListFrm(QWidget *owner);
    QVector<TPickRow> Rows() const override;

protected:
    bool ReadValue(int &value) const override;
    void WriteValue(int value) override;
};
