// The list of calibration kits: number, name and description of each kit.
// Ok makes the chosen kit the active one; "Edit Cal Kit" opens the kit
// editor on the chosen kit.

#pragma once

#include "PickListBase.h"

#include <functional>

class TCalKitListFrm : public TPickListFrm
{
    Q_OBJECT
public:
    explicit TCalKitListFrm(QWidget *owner);
    QVector<TPickRow> Rows() const override;

    void TranslateTexts() override;
    void UpdateValues() override;
    void ArrangeControls() override;

    // Hides the list while the kit editor runs modally on the chosen kit,
    // then shows the list again with what the editor changed.
    void btEditKitMouseDown();

    TLbButton *btEditKit;

protected:
    bool ReadValue(int &value) const override;
    void WriteValue(int value) override;
    int ExtraRows() const override { return 1; }
};

// Runs the kit editor modally on a kit index (owner: the main window); set
// by the editor's unit. Unset, "Edit Cal Kit" does nothing.
extern std::function<void(int kitIndex)> CalKitEditorHook;
