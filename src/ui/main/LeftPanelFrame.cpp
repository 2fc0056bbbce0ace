#include "LeftPanelFrame.h"

TLeftPanel::TLeftPanel(QWidget *owner)
    : TSidePanel(owner, "LeftPanelGlyphs",
                 {QStringLiteral("Calibration"), QStringLiteral("Average"),
                  QStringLiteral("Marker"), QStringLiteral("Analysis"), QStringLiteral("Files"),
                  QStringLiteral("Print"), QStringLiteral("Display")})
{
    setObjectName(QStringLiteral("LeftPanel"));
    // What the bar answers to; the balloons show the captions instead.
    setAccessibleDescription(QStringLiteral("Mouse Down and Move Right"));
}

TButtonPanel::THintPlace TLeftPanel::HintPlace(const TRect &r, int) const
{
    // The balloon starts at the button's right edge, pointing back at it.
    return {QPoint(r.Right, r.Top), true, false};
}
