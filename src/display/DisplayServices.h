// What the channel windows need of the main window, which is built on top of
// them: how many windows it shows and which is active, whether a state file
// is being recalled, the plot switches it keeps in the state file, the
// Touchstone settings of the sweep recorder, the widget that owns pages,
// and the pages the plot's fields open when clicked (by default none
// opens). The main window implements this and plugs its object in; until
// then every answer is the default below.

#pragma once

#include <QString>
#include <functional>

class QWidget;

// The pick lists the plot opens, each acting on the active channel and
// trace.
enum class TPickListKind { SweepType, Points, IFBW, PowerMode, MeasMode, Format, TraceDisplay };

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

    // The numeric keypad, modeless: it reads the value through getter at
    // once and hands the entered one to setter when the user applies it.
    // unitIndex counts within the unit family's list (0 frequency, 1 time,
    // 2 metric length, 3 imperial length, 4 dB, 5 no unit, 6 dBm, 7 mW).
    virtual void OpenNumericKeypad(const QString & /*caption*/, int /*unitIndex*/, int /*family*/,
                                   std::function<void(double)> /*setter*/,
                                   std::function<double()> /*getter*/) const
    {
    }
    // The text keyboard on text, modal; true (text edited) on OK.
    virtual bool EditText(QString & /*text*/) const { return false; }
    // The segment table of the active channel, modal.
    virtual void OpenSegmentTable() const {}
    // A pick list, modeless.
    virtual void OpenPickList(TPickListKind /*kind*/) const {}
};

// The main window's services; null until the main window exists.
extern TDisplayServices *DisplayServices;

// The plugged-in services, or the defaults while there is none.
const TDisplayServices &GetDisplayServices();
