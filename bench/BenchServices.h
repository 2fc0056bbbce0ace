// The main form and display services of the benchmarks that show channel
// windows: nothing is listed, recalled or saved.

#pragma once

#include "DisplayServices.h"
#include "MainFormServices.h"

// Stands in for the main form and the display with fixed answers, so code that asks these
// interfaces gets a steady reply and changes nothing. Setters drop their argument, and the form
// reports itself visible with an empty directory and file list.
class TBenchMainForm : public TMainFormServices
{
public:
    int GetWindowState() const override { return 0; }
    void SetWindowState(int) override {}
    void SetBorderStyle(int) override {}
    bool IsVisible() const override { return true; }
    void CloseProgram() override {}
    void SetDirectory(const QString &) override {}
    QString GetDirectory() const override { return {}; }
    void SetFileMask(const QString &) override {}
    QStringList GetFileList() override { return {}; }
};

class TBenchDisplay : public TDisplayServices
{
public:
    explicit TBenchDisplay(int windows) : FWindows(windows) {}
    bool IsRecallingState() const override { return false; }
    int TouchstoneFormat() const override { return 0; }
    int TouchstoneUnit() const override { return 0; }
    // Returns the count given to the constructor, which is not tied to real windows: the caller
    // must pass the number it shows.
    int ShownWindowCount() const override { return FWindows; }
    int ActiveViewIndex() const override { return 0; }
    bool DisableFrequencyLabel() const override { return false; }
    bool FixedGrid() const override { return false; }

private:
    int FWindows;
};
