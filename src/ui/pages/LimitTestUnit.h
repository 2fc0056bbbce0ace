// The limit test of the active trace: the test, the limit line and the
// fail sign, the offsets of the whole line and the way to its table.

#pragma once

#include "LineTestPage.h"

class TLimitTestFrm : public TLineTestPage
{
    Q_OBJECT
public:
    explicit TLimitTestFrm(QWidget *owner);

    // 0 stimulus offset, 1 response offset.
    void pnOffsetMouseDown(int which);

    TPanel *pnLimitTestValue, *pnLimitLineValue, *pnFailSignValue;
    TPanel *pnStimulusOffsetValue, *pnResponseOffsetValue;

protected:
    QString RowValue(int row) const override;
    TBaseForm *CreateEditor() override;
};
