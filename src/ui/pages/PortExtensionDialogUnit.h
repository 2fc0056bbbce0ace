// The port extension of the active channel: the master switch, the delay
// of the first port (with press-and-hold step keys), the two loss terms of
// the selected extension port with their switches, and the loss at DC.

#pragma once

#include "BaseFormUnit.h"
#include "SettingsPageParts.h"

#include <vector>

class QTimer;
class TLbButton;

class TPortExtensionFrm : public TSettingsPage
{
    Q_OBJECT
public:
    explicit TPortExtensionFrm(QWidget *owner);
    ~TPortExtensionFrm() override;

    void TranslateTexts() override;
    void UpdateValues() override;
    void ArrangeControls() override;

    // The keypad editors: the delay (in ps), the losses and their
    // frequencies.
    enum TEditor { edExtension, edLoss1, edLoss2, edFreq1, edFreq2, edLossAtDC, edCount };
    static const std::vector<TKeypadBinding> &Editors();

    // The delay of the first port in picoseconds.
    static double ExtensionPs();
    void SetExtensionPs(double ps);
    // value moved by n steps (at least 0.01 ps).
    static double StepExtension(double value, int n);

    // Repeat direction of the step keys.
    enum TRepeat { rpNone, rpMinus, rpPlus };
    // The published handlers.
    void pnPortExtensionMouseDown();
    void pnLoss1OnMouseDown();
    void pnLoss2OnMouseDown();
    void pnMouseDown(int editor);
    void btPlusMinusMouseDown(QObject *sender);
    void btPlusMinusMouseUp();
    void btPlusMinusMouseExit() { btPlusMinusMouseUp(); }
    void RepeatTimer();
    void btAutoPortExtMouseDown();

    QTimer *Timer() const { return FRepeatTimer; }
    int RepeatDirection() const { return FRepeatDirection; }

    TPanel *pnPortExtension, *pnPortExtensionValue;
    TPanel *pnExtensionPort, *pnExtensionPortValue;
    TLbButton *btExtMinus, *btExtPlus;
    TPanel *pnLoss1On, *pnLoss1OnValue, *pnLoss2On, *pnLoss2OnValue;
    TPanel *pnLoss1, *pnLoss1Value, *pnLoss2, *pnLoss2Value;
    TPanel *pnFreq1, *pnFreq1Value, *pnFreq2, *pnFreq2Value;
    TPanel *pnDCLoss, *pnDCLossValue;
    TLbButton *btAutoPortExt;
    TLbButton *btOk;

private:
    void Step(int n);

    QTimer *FRepeatTimer;
    int FRepeatDirection = rpNone;
};

// Opens the automatic port extension dialog modally over a page; empty
// until that dialog is built in.
extern std::function<std::unique_ptr<TBaseForm>(QWidget *owner)> AutoExtensionDialogFactory;
