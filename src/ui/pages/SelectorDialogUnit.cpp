/*
 * Builds the analyzer model page, keeps its indicators in step with the device and carries out its
 * presses. The constructor makes the model buttons from a table, then translates, fills and
 * arranges the page. The handlers read the present choice from the global Device, so the page
 * holds no copy of it. A different family or the extended range goes through RestartWith, while
 * the auto-detection switch and the serial are written to Device directly. Tags tie the parts
 * together: a model button carries its family number and its mark that number plus 100, with 99 on
 * both for auto-detection.
 */
#include "SelectorDialogUnit.h"

#include "DeviceDM.h"
#include "DialogStyle.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "Main.h"
#include "PageLayout.h"
#include "Panel.h"
#include "SettingsPageKit.h"
#include "ViewPropertiesDM.h"

#include <QPointer>
#include <cmath>

namespace
{

constexpr TColor Silver = 0xC0C0C0;

// Without a device the model counts as 0, so the layout and value code needs no null check of its
// own.
int Model()
{
    return Device ? Device->ModelIndex : 0;
}

} // namespace

bool KeypadToSerial(double value, std::uint32_t &result)
{
    // Stated as the range to accept, so that NaN, which fails every comparison, is refused too.
    // The open bounds allow for truncation: -0.5 becomes 0 and 4294967295.9 becomes 4294967295,
    // while -1 and 4294967296 are refused before the cast could go out of range.
    if (!(value > -1.0 && value < 4294967296.0))
        return false;
    const double whole = std::trunc(value);
    result = static_cast<std::uint32_t>(whole < 0 ? 0.0 : whole);
    return true;
}

TSelectorFrm::TSelectorFrm(QWidget *owner) : TBaseForm(owner)
{
    // A row points at the form's member pointers, so the loop below can create a button and its
    // mark and store both through the table.
    struct TGroup {
        TLbButton **Button;
        TPanel **Mark;
        const char *Name;
        const char *Caption;
        int Tag;
    };
    const TGroup groups[] = {
        {&btAutodetect, &pnAutodetect, "Autodetect", "", 99},
        {&btT20, &pnT20, "T20", " T20", 0},
        {&btT50, &pnT50, "T50", " T50", 1},
        {&btTD10, &pnTD10, "TD10", " TD10", 2},
        {&btTD70, &pnTD70, "TD70", " T70", 3},
        {&btT25, &pnT25, "T25", " T25", 4},
        {&btTD15, &pnTD15, "TD15", " TD15", 5},
        {&btT55, &pnT55, "T55", " T55", 6},
        {&btT80, &pnT80, "T80", " TM Series", 7},
    };
    for (const TGroup &group : groups) {
        TLbButton *button = nullptr;
        // The handler captures a reference to the member pointer, not to the local table. The
        // member is filled a few lines below, before a press can arrive, and lives as long as the
        // form.
        button = MakeGreyPageButton(this, QStringLiteral("bt") + QLatin1String(group.Name),
                                [this, &slot = *group.Button] { btTxMouseDown(slot); });
        button->SetCaption(QLatin1String(group.Caption));
        button->SetAlignment(TLbAlignment::taLeftJustify);
        button->Tag = group.Tag;
        *group.Button = button;
        auto *mark = new TPanel(this);
        mark->setObjectName(QStringLiteral("pn") + QLatin1String(group.Name));
        // T25 with family 4 gets mark tag 104. Marks thus start at 99, which is how UpdateValues
        // picks them out among the panels.
        mark->Tag = group.Tag == 99 ? 99 : 100 + group.Tag;
        mark->SetColor(Silver);
        *group.Mark = mark;
    }
    MakePanelPair(
        this, QStringLiteral("pnSerial"), [this] { pnSerialMouseDown(); }, pnSerial, pnSerialValue);
    MakePanelPair(
        this, QStringLiteral("pnExtended"), [this] { pnExtendedMouseDown(); }, pnExtended,
        pnExtendedValue);
    btOk = MakeGreyPageButton(this, QStringLiteral("btOk"), [this] { btOkMouseDown(); });

    TranslateTexts();
    UpdateValues();
    ArrangeControls();
}

void TSelectorFrm::TranslateTexts()
{
    TopPanel->SetCaption(Translate(QStringLiteral("Analyzer Model")));
    pnSerial->SetCaption(Spaced(Translate(QStringLiteral("Analyzer Serial"))));
    btAutodetect->SetCaption(Spaced(Translate(QStringLiteral("Autodetect"))));
    pnExtended->SetCaption(Spaced(Translate(QStringLiteral("Extended"))));
    btOk->SetCaption(Translate(QStringLiteral("Ok")));
}

void TSelectorFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    const int model = Model();
    const int g = PageGap();
    const int h = PageButtonHeight();
    const int width = 2 * g + 2 * TextWidth(QString(12, QLatin1Char('H')));
    // Models 2 and 10 show one row more, TD10 or TD15. This count must agree with the rows placed
    // below, or Ok falls outside the resized page.
    const int n = model == 2 || model == 10 ? 11 : 10;
    resize(width, (n + 1) * g + n * h);
    const int m = QFontMetrics(CanvasFont.ToQFont()).height();
    auto cell = [width](int row, int column, int columns) {
        return CellRect(row, width, column, columns, 0);
    };
    // Button and mark are siblings that share one cell, so the mark is raised to stay above the
    // button.
    auto group = [&](TLbButton *button, TPanel *mark, int row, int columns) {
        button->setGeometry(cell(row, 1, columns).ToQRect());
        mark->setGeometry(CellRect(row, width, 1, columns, m).ToQRect());
        mark->raise();
    };
    TopPanel->setGeometry(cell(1, 1, 1).ToQRect());
    LayoutLabelValuePanels(pnSerial, pnSerialValue, cell(2, 1, 1));
    group(btAutodetect, pnAutodetect, 3, 1);
    group(btT20, pnT20, 4, 1);
    // Row 5 is split in two to make room for the extended pair beside T50; otherwise T50 takes the
    // full row and the pair is collapsed.
    if (ExtendedRangeMark || model == 3) {
        group(btT50, pnT50, 5, 2);
        LayoutLabelValuePanels(pnExtended, pnExtendedValue, cell(5, 2, 2));
    } else {
        group(btT50, pnT50, 5, 1);
        HideControl(pnExtended);
        HideControl(pnExtendedValue);
    }
    group(btT55, pnT55, 6, 1);
    group(btT25, pnT25, 7, 1);
    // From here the rows depend on the model. With model 2, TD10 takes row 8, TD70 row 9, T80 row
    // 10 and Ok row 11; with neither optional row, Ok lands on row 10.
    int row = 8;
    if (model == 2) {
        group(btTD10, pnTD10, row++, 1);
    } else {
        HideControl(btTD10);
        HideControl(pnTD10);
    }
    if (model == 10) {
        group(btTD15, pnTD15, row++, 1);
    } else {
        HideControl(btTD15);
        HideControl(pnTD15);
    }
    group(btTD70, pnTD70, row++, 1);
    group(btT80, pnT80, row++, 1);
    btOk->setGeometry(cell(row, 1, 1).ToQRect());
}

void TSelectorFrm::UpdateValues()
{
    // A serial of 0 means that no particular instrument is asked for, and is shown as Autodetect.
    if (Device && Device->AnalyzerSerial != 0)
        pnSerialValue->SetCaption(Spaced(Device->GetAnalyzerSerialText()));
    else
        pnSerialValue->SetCaption(Spaced(Translate(QStringLiteral("Autodetect"))));
    const bool autoDetect = !Device || Device->AutoDetect;
    // The tag of the one mark to light: 99 under auto-detection, otherwise 100 plus the family,
    // such as 106 for T55.
    const int lit = autoDetect ? 99 : 100 + (Device ? Device->GetModelFamily() : 0);
    for (TPanel *mark : findChildren<TPanel *>())
        if (mark->Tag > 98)
            mark->SetColor(mark->Tag == lit ? IndicatorOn : Silver);
    pnExtendedValue->SetCaption(Spaced(CommonWord(Model() == 3 ? cwON : cwOFF)));
    btT55->SetCaption(QStringLiteral(" T55"));
    btT25->SetCaption(QStringLiteral(" T25"));
    TBaseForm::UpdateValues();
}

void TSelectorFrm::RestartWith(const std::function<void()> &store)
{
    // The page may be destroyed while the restart runs, so its members are touched again only
    // after this pointer has been checked.
    QPointer<TSelectorFrm> self(this);
    const bool wasBusy = Busy;
    Busy = true;
    const bool restarted = RestartForChoice(true, store);
    if (!self)
        return;
    // Busy goes back to its earlier value before the page closes. After a failed restart the page
    // stays open with the old choice.
    Busy = wasBusy;
    if (restarted)
        CloseDialog(3);
}

// Auto-detection toggles in place. A family other than the present one needs a restart, and the
// store callback switches auto-detection off before it selects the model. The tag is captured by
// value, so the callback does not depend on the button.
void TSelectorFrm::btTxMouseDown(QObject *sender)
{
    const auto *button = qobject_cast<TLbButton *>(sender);
    if (!button || !Device)
        return;
    const int tag = button->Tag;
    if (tag == 99) {
        Device->SetAutoDetect(!Device->AutoDetect);
    } else if (tag != Device->GetModelFamily()) {
        RestartWith([tag] {
            Device->SetAutoDetect(false);
            Device->SelectModelByType(static_cast<std::uint32_t>(tag));
        });
    }
    UpdateValues();
}

void TSelectorFrm::pnExtendedMouseDown()
{
    if (!Device)
        return;
    // The press toggles: model 3 goes back to 1, and any other model goes to 3.
    const int next = Model() == 3 ? 1 : 3;
    RestartWith([next] {
        Device->SetAutoDetect(false);
        Device->SetModelIndex(next);
    });
}

void TSelectorFrm::pnSerialMouseDown()
{
    if (Device && ViewProperties && ViewProperties->UseDigitalPanel) {
        RunPageKeypad(
            this, Translate(QStringLiteral("Analyzer Serial")), 5,
            [this](double value) {
                std::uint32_t serial = 0;
                // A value that cannot be a serial is dropped here, leaving the device's serial as
                // it was.
                if (!KeypadToSerial(value, serial))
                    return;
                Device->SetAnalyzerSerial(serial);
                UpdateValues();
                if (MainFrm)
                    MainFrm->UpdateCaption();
            },
            [] { return static_cast<double>(Device->AnalyzerSerial); });
    }
    UpdateValues();
}

void TSelectorFrm::btOkMouseDown()
{
    CloseDialog(1);
}

void TSelectorFrm::FormKeyDown(int &key, TShiftState)
{
    if (key == vkCancel || key == vkReturn || key == vkEscape) {
        // The key is passed by reference; clearing it marks the press as used up.
        key = 0;
        btOkMouseDown();
    }
}
