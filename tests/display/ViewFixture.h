// A channel window on a demo model: a scanner module, the look settings, a
// main form and display services that the test steers, a shown parent
// widget, and a tick clock the test moves by hand. Message boxes are
// collected instead of shown.

#pragma once

#include "DeviceDM.h"
#include "DialogSeams.h"
#include "DisplayServices.h"
#include "MainFormServices.h"
#include "Range.h"
#include "RangeViewFrame.h"
#include "ScannerDM.h"
#include "ScannerUnit.h"
#include "SynthBoards.h"
#include "ViewPropertiesDM.h"

#include <QDir>
#include <QTemporaryDir>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

// The main form's file listing over a real folder.
class TFakeMainForm : public TMainFormServices
{
public:
    int GetWindowState() const override { return 0; }
    void SetWindowState(int) override {}
    void SetBorderStyle(int) override {}
    bool IsVisible() const override { return true; }
    void CloseProgram() override {}
    void SetDirectory(const QString &folder) override
    {
        // Creating the folder first means a listing also works for a path that didn't exist, and
        // gives an empty list until a test puts files there.
        QDir().mkpath(folder);
        Folder = folder;
    }
    QString GetDirectory() const override { return Folder; }
    void SetFileMask(const QString &mask) override { Mask = mask; }
    QStringList GetFileList() override
    {
        // The disk is read on each call, so files written after SetDirectory show up. Bare names
        // come back without the folder, in an order that ignores case.
        return QDir(Folder).entryList({Mask}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    }

    QString Folder;
    QString Mask;
};

// Display answers read straight from the public fields, so a test changes one between two calls
// and the next query sees it.
class TFakeDisplay : public TDisplayServices
{
public:
    bool IsRecallingState() const override { return Recalling; }
    int TouchstoneFormat() const override { return Format; }
    int TouchstoneUnit() const override { return Unit; }
    int ShownWindowCount() const override { return Windows; }
    int ActiveViewIndex() const override { return ActiveView; }
    bool DisableFrequencyLabel() const override { return NoStrip; }
    bool FixedGrid() const override { return Fixed; }

    // The openers record what they were asked to open.
    struct TKeypad {
        QString Caption;
        int Unit = 0;
        int Family = 0;
        // Setter and Getter are kept beyond the opener's return. A test plays the keypad by
        // calling them, as long as whatever they capture is still alive.
        std::function<void(double)> Setter;
        std::function<double()> Getter;
    };
    void OpenNumericKeypad(const QString &caption, int unitIndex, int family,
                           std::function<void(double)> setter,
                           std::function<double()> getter) const override
    {
        Keypads.push_back(
            TKeypad{caption, unitIndex, family, std::move(setter), std::move(getter)});
    }
    // The keyboard answers with KeyboardText, or cancels without one.
    bool EditText(QString &text) const override
    {
        // Recorded before the answer overwrites it, so EditedTexts holds the text that was
        // offered, for cancelled edits too.
        EditedTexts.push_back(text);
        // Only an unset optional cancels, and text then stays as it was. An empty string that has
        // been set counts as an answer.
        if (!KeyboardText)
            return false;
        text = *KeyboardText;
        return true;
    }
    void OpenSegmentTable() const override { ++SegmentTables; }
    void OpenPickList(TPickListKind kind) const override { PickLists.push_back(kind); }

    // The records are mutable because the openers that fill them are const in the service
    // interface.
    mutable std::vector<TKeypad> Keypads;
    mutable std::vector<QString> EditedTexts;
    std::optional<QString> KeyboardText;
    mutable int SegmentTables = 0;
    mutable std::vector<TPickListKind> PickLists;

    bool Recalling = false;
    int Windows = 1;
    int ActiveView = 0;
    bool NoStrip = false;
    bool Fixed = false;
    int Format = 0;
    int Unit = 0;
};

class TViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Qt takes the user data folder from this variable on Linux, so it is set before the
        // module and the properties are built, and lookups land in the temporary folder.
        qputenv("XDG_DATA_HOME", Data.path().toUtf8());
        DeviceModel.ModelIndex = 4;
        DeviceModel.MaxPoints = 100001;
        DeviceModel.DemoMode = true;
        Device = &DeviceModel;
        CreateSynthBoards();
        Module = std::make_unique<TScannerModule>();
        ScannerModule = Module.get();
        // Borrowed from Module, which must outlive each use of this pointer.
        Scanner = Module->Scanner;
        Properties = std::make_unique<TViewProperties>(false);
        ViewProperties = Properties.get();
        MainFormServices = &MainForm;
        DisplayServices = &Display;
        // The handler captures the fixture and answers each box with OK, so code waiting for a
        // choice goes on at once. TearDown must take it out before the fixture dies.
        SetMessageBoxHandler([this](const TMessageBoxRequest &request) {
            Boxes.push_back(request);
            return idOk;
        });
        Host = std::make_unique<QWidget>();
        Host->resize(400, 300);
        // This first view is shown while its host is still hidden, so it appears with
        // Host->show(). Views a test makes later appear immediately.
        View = MakeView();
        Host->show();
    }

    void TearDown() override
    {
        // Views have two owners, this vector and their Qt parent. Destroying them first detaches
        // them from Host; the other way round, Host would delete them and the vector would do so
        // again.
        Views.clear();
        Host.reset();
        SetMessageBoxHandler({});
        DisplayServices = nullptr;
        MainFormServices = nullptr;
        ViewProperties = nullptr;
        Properties.reset();
        // Must come before Module.reset(), since Scanner points into the module.
        Scanner->Connected = false;
        ScannerModule = nullptr;
        Module.reset();
        DestroySynthBoards();
        Device = nullptr;
    }

    // Another shown window in the host, its range swept or not.
    TRangeView *MakeView(bool swept = false)
    {
        auto view = std::make_unique<TRangeView>(Host.get());
        // The clock reads Now at each call, so one change moves the time for all views together:
        // Now += 500 takes them from 1000 to 1500.
        view->TickClock = [this] { return Now; };
        view->GetRange()->Active = swept;
        view->show();
        Views.push_back(std::move(view));
        // The vector holds pointers, so the returned address stays valid when more views are
        // added, until TearDown clears them.
        return Views.back().get();
    }

    // Declared first and so destroyed last: the folder is removed after the other members are
    // gone.
    QTemporaryDir Data;
    TDevice DeviceModel;
    std::unique_ptr<TScannerModule> Module;
    TScanner *Scanner = nullptr;
    std::unique_ptr<TViewProperties> Properties;
    TFakeMainForm MainForm;
    TFakeDisplay Display;
    std::vector<TMessageBoxRequest> Boxes;
    std::unique_ptr<QWidget> Host;
    std::vector<std::unique_ptr<TRangeView>> Views;
    TRangeView *View = nullptr;
    std::uint32_t Now = 1000;
};
