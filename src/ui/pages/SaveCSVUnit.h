// The "Save Trace Data" page: the CSV options and the save of the active
// channel's traces as a CSV text file.

#pragma once

#include "BaseFormUnit.h"

class TPanel;

class TSaveCSVFrm : public TBaseForm
{
    Q_OBJECT
public:
    // The CSV files' kind in the file-kind table.
    static constexpr int CsvFileKind = 1;

    explicit TSaveCSVFrm(QWidget *owner);

    void TranslateTexts() override;
    void UpdateValues() override;
    void ArrangeControls() override;

    void pnScopeMouseDown();
    void pnFormatMouseDown();
    void pnCommentMouseDown();
    void pnStimulusMouseDown();
    void pnDecSeparatorMouseDown();
    void btSaveCSVMouseDown();
    void btOkMouseDown() { CloseDialog(1); }

    TPanel *pnScope, *pnScopeValue;
    TPanel *pnFormat, *pnFormatValue;
    TPanel *pnComment, *pnCommentValue;
    TPanel *pnStimulus, *pnStimulusValue;
    TPanel *pnDecSeparator, *pnDecSeparatorValue;
    TLbButton *btSaveCSV, *btOk;
};
