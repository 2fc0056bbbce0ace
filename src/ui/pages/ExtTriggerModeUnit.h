// The pick list of the moments the trigger output marks, and which models
// have the trigger connectors at all.

#pragma once

#include "PickListBase.h"

// 0: no trigger connectors; 1: the older models with connectors (two input
// polarities, six output moments); 2: the newer ones (three input
// polarities, five output moments, no "Ready for Trigger").
int TriggerConnectorFamily(int modelIndex);
// The family of the connected model.
int ConnectedTriggerFamily();

class TExtTriggerModeFrm : public TPickListFrm
{
    Q_OBJECT
public:
    explicit TExtTriggerModeFrm(QWidget *owner);
    QVector<TPickRow> Rows() const override;

protected:
    int Shown() const override { return static_cast<int>(Rows().size()); }
    bool ReadValue(int &value) const override;
    void WriteValue(int value) override;
};
