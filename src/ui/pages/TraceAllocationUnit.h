// How the traces of the active channel window are spread over its panes:
// the active trace, the maximise switch and six layout buttons, each with
// a small picture of its arrangement.

#pragma once

#include "BaseFormUnit.h"

#include <QImage>

class TTraceAllocationFrm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TTraceAllocationFrm(QWidget *owner);

    void TranslateTexts() override;
    void UpdateValues() override;
    void ArrangeControls() override;

    void pnActiveTraceMouseDown();
    void pnMaximizeTraceMouseDown();
    // A layout button: its Tag is the layout it sets.
    void btLayoutMouseDown(int layout);
    void btOkMouseDown() { CloseDialog(1); }

    // The 59 x 25 picture of a layout (0..5): its panes, "x" and their count.
    static QImage LayoutPicture(int layout);

    TPanel *pnActiveTrace, *pnActiveTraceValue;
    TPanel *pnMaximizeTrace, *pnMaximizeTraceValue;
    TLbButton *bt1, *bt2, *bt22, *bt3, *bt4, *bt44;
    TLbButton *btOk;

protected:
    void FormKeyDown(int &key, TShiftState shift) override;
};
