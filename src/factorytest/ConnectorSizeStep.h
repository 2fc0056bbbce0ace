// Step 2 of every protocol: the operator types the gauge reading of the
// test-port connector's mating dimension; the deviation from the nominal
// 5.28 mm decides the verdict (0 to +0.02 mm passes).

#pragma once

#include "FactoryTestForm.h"

class TConnectorSizeStep : public TFactoryStep
{
public:
    explicit TConnectorSizeStep(TFactoryTestForm &form) : F(form) {}

    void Evaluate() override { F.EvaluateStep2(); }
    bool Save(TCustomIniFile &ini) override;
    void Load(const TCustomIniFile &ini) override;
    void Clear() override;

private:
    TFactoryTestForm &F;
};
