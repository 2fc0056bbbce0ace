// The marker number pick list: the reference marker and the fifteen
// ordinary numbers, whether or not such markers exist (the receiving
// setter decides). It reads and writes through the closures it is given.

#pragma once

#include "PickListBase.h"

#include <functional>

class TMarkerNumListFrm : public TPickListFrm
{
    Q_OBJECT
public:
    using TSetter = std::function<void(double)>;
    using TGetter = std::function<double()>;

    TMarkerNumListFrm(QWidget *owner, TSetter setter, TGetter getter);

    QVector<TPickRow> Rows() const override;

protected:
    bool ReadValue(int &value) const override;
    void WriteValue(int value) override;

private:
    TSetter FSetter;
    TGetter FGetter;
};
