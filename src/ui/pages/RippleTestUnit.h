// The ripple test of the active trace: the test, the ripple limit lines
// and the fail sign, and the way to its table.

#pragma once

#include "LineTestPage.h"

class TRippleTestFrm : public TLineTestPage
{
    Q_OBJECT
public:
    explicit TRippleTestFrm(QWidget *owner);

    TPanel *pnRippleTestValue, *pnLimitLineValue, *pnFailSignValue;

protected:
    TBaseForm *CreateEditor() override;
};
