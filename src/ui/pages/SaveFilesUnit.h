// The "Files" page: the way to the state files, the channel calibration
// files, the Touchstone files and the trace data files.

#pragma once

#include "BaseFormUnit.h"

class TSaveFilesFrm : public TBaseForm
{
    Q_OBJECT
public:
    // The calibration files' kind in the file-kind table.
    static constexpr int CalibrationFileKind = 10;

    explicit TSaveFilesFrm(QWidget *owner);

    void TranslateTexts() override;
    void ArrangeControls() override;

    void btStateMouseDown();
    void btSaveCalibrationMouseDown();
    void btRecallCalibrationMouseDown();
    void btSaveTouchstoneMouseDown();
    void btRecallTouchstoneMouseDown();
    void btSaveDataMouseDown();
    void btOkMouseDown() { CloseDialog(1); }

    TLbButton *btState, *btSaveCalibration, *btRecallCalibration;
    TLbButton *btSaveTouchstone, *btRecallTouchstone, *btSaveData, *btOk;

protected:
    void FormKeyDown(int &key, TShiftState shift) override;

private:
    // Runs page T modally while this page steps aside.
    template <class T> void RunSubPage();
};
