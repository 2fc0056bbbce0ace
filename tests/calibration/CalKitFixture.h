// A kit module built as at start-up, in a temporary home folder, reached
// through the global reference like the rest of the program does, with its
// change events recorded.

#pragma once

#include "CalKitsDM.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

class TCalKitsTest : public testing::Test
{
protected:
    TCalKitsTest()
    {
        qputenv("XDG_DATA_HOME", Home.path().toUtf8());
        Module = std::make_unique<TCalKitsModule>();
        CalKitsModule = Module.get();
        Module->DataModuleCreate();
        Module->OnChange = [this](void *sender) { Events.push_back(sender); };
    }
    ~TCalKitsTest() override { CalKitsModule = nullptr; }

    // A new module over the same home folder, as the next start of the
    // program builds it.
    void Restart()
    {
        CalKitsModule = nullptr;
        Module = std::make_unique<TCalKitsModule>();
        CalKitsModule = Module.get();
        Module->DataModuleCreate();
        Module->OnChange = [this](void *sender) { Events.push_back(sender); };
    }

    TCalKits &Kits() { return *Module->Kits; }
    TCalKit &Kit(int index) { return *Module->Kits->Kit(index); }

    QTemporaryDir Home;
    std::unique_ptr<TCalKitsModule> Module;
    std::vector<void *> Events;
};
