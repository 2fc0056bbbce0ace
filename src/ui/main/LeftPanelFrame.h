// The column of seven buttons left of the graph area: the measurement
// pages (calibration, averaging, markers, analysis, files, print, display).

#pragma once

#include "ButtonPanel.h"

class TLeftPanel : public TSidePanel
{
public:
    explicit TLeftPanel(QWidget *owner);

protected:
    THintPlace HintPlace(const TRect &button, int index) const override;
    bool ExpandsOnSwipeRight() const override { return true; }
};
