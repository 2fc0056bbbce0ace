/*
 * Stores, restores and clears the operator's one typed reading, and re-evaluates after a load or
 * clear because the deviation is not saved.
 */
#include "ConnectorSizeStep.h"

namespace
{
const QString Section = QStringLiteral("2");
}

bool TConnectorSizeStep::Save(TCustomIniFile &ini)
{
    return TFactoryTestForm::SaveGridCells(ini, Section, *F.gr2, 1, 0, 1, 0);
}

void TConnectorSizeStep::Load(const TCustomIniFile &ini)
{
    TFactoryTestForm::LoadGridCells(ini, Section, *F.gr2, 1, 0, 1, 0);
    Evaluate();
}

void TConnectorSizeStep::Clear()
{
    TFactoryTestForm::ClearGridCells(*F.gr2, 1, 0, 1, 0);
    Evaluate();
}
