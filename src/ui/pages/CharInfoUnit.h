// What the connected calibration module and its selected characterization
// set say about themselves, in a two-column table: model, serial number,
// temperatures, frequency range, points, connectors and adapters of every
// port, and who characterized it where and with what.

#pragma once

#include "BaseFormUnit.h"

class TEmiStringGrid;

class TCharInfoFrm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TCharInfoFrm(QWidget *owner);

    // The texts are translated while the table is filled.
    void TranslateTexts() override {}
    void UpdateValues() override;
    void ArrangeControls() override;

    TLbButton *btOk;
    TEmiStringGrid *sgList;

    void btOkMouseDown();

protected:
    void FormKeyDown(int &key, TShiftState shift) override;
};
