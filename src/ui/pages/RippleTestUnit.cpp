/*
 * Fills the shared line-test page with three ripple switches, each row pairing a TMeasurement
 * getter with its setter.
 */
#include "RippleTestUnit.h"

#include "Main.h"
#include "Measurement.h"
#include "RippleEditUnit.h"

TRippleTestFrm::TRippleTestFrm(QWidget *owner)
    : TLineTestPage(
          owner, "Ripple Test", "Edit Ripple Limit",
          {{"pnRippleTest", "Ripple Test", &TMeasurement::RippleTest, &TMeasurement::SetRippleTest},
           {"pnLimitLine", "Limit Line", &TMeasurement::ShowRippleLimit,
            &TMeasurement::SetShowRippleLimit},
           {"pnFailSign", "Fail Sign", &TMeasurement::ShowRippleFailSign,
            &TMeasurement::SetShowRippleFailSign}})
{
    setObjectName(QStringLiteral("RippleTestFrm"));
    // Values follows the order of the rows above, so reordering those rows means changing these
    // indices too.
    pnRippleTestValue = Values[0];
    pnLimitLineValue = Values[1];
    pnFailSignValue = Values[2];
    TranslateTexts();
    UpdateValues();
    ArrangeControls();
}

// The editor gets MainFrm as its owner, not this page.
TBaseForm *TRippleTestFrm::CreateEditor()
{
    return new TRippleEditFrm(MainFrm);
}
