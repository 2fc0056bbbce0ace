// The service page: the factory report of the connected model, new or
// reopened.

#pragma once

#include "BaseFormUnit.h"

class TServiceFrm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TServiceFrm(QWidget *owner);

    void TranslateTexts() override;
    void ArrangeControls() override;

    TLbButton *btCreateReport;
    TLbButton *btOpenReport;
    TLbButton *btClose;

    void btCreateReportMouseDown();
    void btOpenReportMouseDown();
};
