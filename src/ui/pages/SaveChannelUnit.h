// The "Save Channel" dialog: the save type and the four channel memories,
// each key storing the active channel window into its memory.

#pragma once

#include "BaseFormUnit.h"

class TPanel;
class TShape;

class TSaveChannelFrm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TSaveChannelFrm(QWidget *owner);

    void TranslateTexts() override;
    void UpdateValues() override;
    void ArrangeControls() override;

    void pnSaveTypeMouseDown();
    void btStateMouseDown(int slot);
    void btClearStatesMouseDown();
    void btOkMouseDown() { CloseDialog(1); }

    TPanel *pnSaveType, *pnSaveTypeValue;
    TLbButton *btState[4];
    TPanel *pnState[4];
    TLbButton *btClearStates, *btOk;
};

// The shown name of save type 0..3 (English).
QString SaveTypeName(int saveType);
// Makes the slot indicators A..D, and paints them by whether each slot is
// filled: light green when filled, silver when empty.
void MakeSlotIndicators(QWidget *page, TPanel *(&indicators)[4]);
void PaintSlotIndicators(TPanel *const (&indicators)[4]);
