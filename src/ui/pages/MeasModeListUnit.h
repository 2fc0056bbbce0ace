// What the active trace measures, with the program-wide Full S-matrix
// switch (which decides whether S21, S12 and S22 are offered) and the
// remote calibration-module measurement. The list opens on its first row.

#pragma once

#include "PickListBase.h"

class TPanel;

class TMeasModeListFrm : public TPickListFrm
{
    Q_OBJECT
public:
    explicit TMeasModeListFrm(QWidget *owner);
    QVector<TPickRow> Rows() const override;

    void TranslateTexts() override;
    void UpdateValues() override;
    void pnFullSMatrixValueMouseDown();
    void btRemoteMeasurementMouseDown();

    TPanel *pnFullSMatrix;
    TPanel *pnFullSMatrixValue;
    TLbButton *btRemoteMeasurement;

protected:
    int Shown() const override;
    bool ReadValue(int &value) const override;
    void WriteValue(int value) override;
    int ExtraRows() const override { return 2; }
    void ArrangeExtras(int listBottom, int width) override;
};
