// The column of eight buttons right of the graph area: the stimulus and
// system pages, the bars' size and, while the sweep waits for an internal
// trigger, the trigger itself.

#pragma once

#include "ButtonPanel.h"

class TRightPanel : public TSidePanel
{
public:
    static constexpr int TriggerEventButton = 7;
    // Laid out only for the service staff (ServiceKeyShown).
    static constexpr int ServiceButton = 8;

    explicit TRightPanel(QWidget *owner);

protected:
    THintPlace HintPlace(const TRect &button, int index) const override;
    bool ExpandsOnSwipeRight() const override { return false; }
    bool ButtonAvailable(int index) const override;
};
