// The fixture simulation of port 1 of the active channel: impedance
// conversion with its impedance, de-embedding and embedding with their
// two-port Touchstone files.

#pragma once

#include "BaseFormUnit.h"

class TFixtureSimFrm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TFixtureSimFrm(QWidget *owner);

    void TranslateTexts() override;
    void UpdateValues() override;
    void ArrangeControls() override;

    void btOkMouseDown() { CloseDialog(1); }
    // The three switches.
    void pnMouseDown(QObject *sender);
    // The conversion impedance's keypad.
    void pnExtMouseDown(QObject *sender);
    void pnDESparamValueMouseDown() { LoadFile(false); }
    void pnESparamValueMouseDown() { LoadFile(true); }

    TLbButton *btOk;
    TPanel *pnPortZConversion, *pnPortZConversionValue;
    TPanel *pnPortZ0, *pnPortZ0Value;
    TPanel *pnDeEmbedding, *pnDeEmbeddingValue;
    TPanel *pnDESparam, *pnDESparamValue;
    TPanel *pnEmbedding, *pnEmbeddingValue;
    TPanel *pnESparam, *pnESparamValue;

protected:
    void FormKeyDown(int &key, TShiftState shift) override;

private:
    void LoadFile(bool embedding);
};
