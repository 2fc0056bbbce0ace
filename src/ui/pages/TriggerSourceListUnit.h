// The trigger source of the sweep. Models without the external trigger
// input offer Internal and Bus only; a source whose connector the trigger
// output holds is marked " [locked]" and the scanner refuses it.

#pragma once

#include "PickListBase.h"

// True for the models with an external trigger input.
bool HasExternalTrigger(int modelIndex);

class TTriggerSourceListFrm : public TPickListFrm
{
    Q_OBJECT
public:
    explicit TTriggerSourceListFrm(QWidget *owner);
    QVector<TPickRow> Rows() const override;

    void ApplySelection();
    void btApplyMouseDown() override { ApplySelection(); }

protected:
    int Shown() const override;
    bool ReadValue(int &value) const override;
    void WriteValue(int value) override;
};
