// The calibration kit editor: label, description and the parameters of the
// four standards of one kit side by side. Every change goes into the kit
// store at once; there is nothing to cancel.

#pragma once

#include "BaseFormUnit.h"

#include <memory>

class TEmiStringGrid;
class TPanel;
class TShape;
class TCalKit;
class TCalStd;
class TScrollingGrid;

class TCalKitFrm : public TBaseForm
{
    Q_OBJECT
public:
    static constexpr int RowCount = 18;
    static constexpr int ShownRows = 6;

    TCalKitFrm(QWidget *owner, int kitIndex);
    ~TCalKitFrm() override;

    void TranslateTexts() override;
    void UpdateValues() override;
    void ArrangeControls() override;
    void PlaceScrollBar();

    // The keypad's getter and setter for the current cell.
    double GetCellValue() const;
    void SetCellValue(double value);
    double GetPermittivity() const;
    void SetPermittivity(double value);

    // Activates the current cell; firstKey goes to the keypad as the first
    // character typed.
    void ActivateCell(QChar firstKey = QChar());
    void sgListDblClick();
    void pnLabelValueMouseDown();
    void pnDescriptionMouseDown();
    void pnOffsetDelayUnitMouseDown();
    void pnOffsetPermittivityMouseDown();
    void btSaveCalKitMouseDown();
    void btLoadCalKitMouseDown();
    void btRestoreMouseDown();
    void btOkMouseDown();

    int KitIndex() const { return FKitIndex; }
    TCalKit *Kit() const;

    TEmiStringGrid *sgList;
    TPanel *pnLabel, *pnLabelValue, *pnDescription, *pnDescriptionValue;
    TPanel *pnOffsetDelayUnit, *pnOffsetDelayUnitValue;
    TPanel *pnOffsetPermittivity, *pnOffsetPermittivityValue;
    TLbButton *btSaveCalKit, *btLoadCalKit, *btRestore, *btOk;
    TShape *VScrollBar;
    TLbButton *VScrollShape;

protected:
    void FormKeyDown(int &key, TShiftState shift) override;

private:
    TCalStd *CurrentStd() const;
    // Runs a child dialog with the busy flag set (the editor hidden when
    // hide); false when the editor went meanwhile.
    bool RunChild(bool hide, const std::function<void()> &run);
    void EditKitText(bool description);
    void sgListKeyDown(int &key);

    int FKitIndex;
    std::unique_ptr<TScrollingGrid> FScroll;
};

// Opens the editor modally on a kit (owner: the main window).
void ShowCalKitEditor(QWidget *owner, int kitIndex);
