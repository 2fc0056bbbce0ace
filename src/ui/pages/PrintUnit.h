// The "Print" page: the options of the screen images (colours, inverted
// image, date and time stamp), an image saved under a chosen name and a
// screenshot under the next automatic name.

#pragma once

#include "BaseFormUnit.h"

class TPanel;

class TPrintFrm : public TBaseForm
{
    Q_OBJECT
public:
    // The image files' kind in the file-kind table.
    static constexpr int ImageFileKind = 3;

    explicit TPrintFrm(QWidget *owner);

    void TranslateTexts() override;
    void UpdateValues() override;
    void ArrangeControls() override;

    void pnPrintColorMouseDown();
    void pnInvertImageMouseDown();
    void pnPrintDateMouseDown();
    void btPrintWithWordMouseDown();
    void btSaveScreenShotMouseDown();
    void btOkMouseDown() { CloseDialog(1); }

    TPanel *pnPrintColor, *pnPrintColorValue;
    TPanel *pnInvertImage, *pnInvertImageValue;
    TPanel *pnPrintDate, *pnPrintDateValue;
    TLbButton *btPrintWithWord, *btSaveScreenShot, *btOk;
};
