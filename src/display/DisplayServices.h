// What the channel windows need of the main window, which is built on top of
// them: how many windows it shows and which is active, whether a state file
// is being recalled, the plot switches it keeps in the state file, the
// Touchstone settings of the sweep recorder and the widget that owns pages.
// The main window implements this and plugs its object in; until then every
// answer is the default below.

#pragma once

class QWidget;

class TDisplayServices
{
public:
    virtual ~TDisplayServices() = default;

    // The number of channel windows shown (1..4) and the active one (0..3).
    virtual int ShownWindowCount() const { return 1; }
    virtual int ActiveViewIndex() const { return 0; }
    // Set while a state file is recalled: the plots drop their repaints.
    virtual bool IsRecallingState() const { return false; }
    // The plot switches "DisableFrequencyLabel" and "FixedGrid".
    virtual bool DisableFrequencyLabel() const { return false; }
    virtual bool FixedGrid() const { return false; }
    // The Touchstone data format (0 RI, 1 MA, 2 DB) and frequency unit
    // (0 Hz, 1 kHz, 2 MHz, 3 GHz) of the sweep recorder.
    virtual int TouchstoneFormat() const { return 0; }
    virtual int TouchstoneUnit() const { return 0; }
    // The owner of the pages and pick lists the plot opens.
    virtual QWidget *PageOwner() const { return nullptr; }
};

// The main window's services; null until the main window exists.
extern TDisplayServices *DisplayServices;

// The plugged-in services, or the defaults while there is none.
const TDisplayServices &GetDisplayServices();
