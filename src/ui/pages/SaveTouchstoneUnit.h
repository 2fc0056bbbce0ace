// The "Save Touchstone" page: the Touchstone type, data format, frequency
// unit, data source and trace transform, and the save itself.

#pragma once

#include "BaseFormUnit.h"

class TPanel;

class TSaveTouchstoneFrm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TSaveTouchstoneFrm(QWidget *owner);

    void TranslateTexts() override;
    void UpdateValues() override;
    void ArrangeControls() override;

    void pnTypeMouseDown();
    void pnFormatMouseDown();
    void pnUnitMouseDown();
    void pnDataSourceMouseDown();
    void pnTraceTransformMouseDown();
    void btSaveTouchstoneMouseDown();
    void btOkMouseDown() { CloseDialog(1); }

    TPanel *pnType, *pnTypeValue;
    TPanel *pnFormat, *pnFormatValue;
    TPanel *pnUnit, *pnUnitValue;
    TPanel *pnDataSource, *pnDataSourceValue;
    TPanel *pnTraceTransform, *pnTraceTransformValue;
    TLbButton *btSaveTouchstone, *btOk;

protected:
    void FormKeyDown(int &key, TShiftState shift) override;

private:
    // The data source is the active trace's memory.
    static bool MemorySource();
};

// The Touchstone file kind and extension of the main form's type.
int TouchstoneFileKind();
QString TouchstoneExtension();
// " S1P" or " S2P" for the main form's type.
QString TouchstoneTypeText();
// Switches the main form's Touchstone type between S1P and S2P.
void ToggleTouchstoneType();
