// The IF bandwidth of the active channel; the rows depend on the model.

#pragma once

#include "PickListBase.h"

class TIFBWListFrm : public TPickListFrm
{
    Q_OBJECT
public:
    explicit TIFBWListFrm(QWidget *owner);
    QVector<TPickRow> Rows() const override;
    // The bandwidths in Hz a model offers, widest first.
    static QVector<int> Bandwidths(int modelIndex);

protected:
    bool ReadValue(int &value) const override;
    void WriteValue(int value) override;
};
