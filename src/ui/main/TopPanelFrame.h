// The row of fifteen quick-action buttons above the graph area: state and
// data files, markers, traces, scaling, the colour scheme and the manual.
// It shows glyphs only, in groups split by thin lines, and is hidden (height
// 0) while the look settings switch the top panel off.

#pragma once

#include "ButtonPanel.h"

class TTopPanel : public TButtonPanel
{
public:
    static constexpr int ManualButton = 14;

    explicit TTopPanel(QWidget *owner);

    int PanelHeight() const;

protected:
    void PaintButtons(TCanvas &canvas) override;
    THintPlace HintPlace(const TRect &button, int index) const override;
};
