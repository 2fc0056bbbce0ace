/*
 * Asks which sub-class of a foreign kit file to import for each of four classes, and hooks that
 * question into kit loading. The dialog keeps no choices of its own: the candidate list writes a
 * pick into the converter through TCandidates, and UpdateValues reads the names back from there.
 * The kit itself is changed only after the dialog has closed with ResultYes, when the installed
 * reader calls ApplyTo. Any other result drops the picks together with the converter, which lives
 * for a single load.
 */
#include "CalKitConverterDialogUnit.h"

#include "CalKitConverter.h"
#include "CalKitsDM.h"
#include "DialogSeams.h"
#include "DialogStyle.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "CalPageControls.h"
#include "PageLayout.h"
#include "Panel.h"
#include "SubClsListUnit.h"
#include "ViewPropertiesDM.h"

#include <QPointer>

namespace
{

// The index is the class number the converter and the candidate list use too, so the order must
// not change. These names are shown and translated, while ObjectNames only builds widget names.
const char *const ClassNames[] = {"Open", "Short", "Load", "Thru"};
const char *const ObjectNames[] = {"Open", "Short", "Load", "Thru"};

// The converter as the sub-class list sees it.
class TCandidates : public TSubClassCandidates
{
public:
    explicit TCandidates(TCalKitConverter &converter) : FConverter(converter) {}
    int CandidateCount(int kind) const override { return FConverter.CandidateCount(kind); }
    QString SubClassName(int kind, int index) const override
    {
        // Two steps: the position in the list gives the candidate, and the candidate gives the
        // name.
        return FConverter.SubClassName(FConverter.Candidate(kind, index));
    }
    int Chosen(int kind) const override { return FConverter.Selected(kind); }
    void Select(int kind, int index) override { FConverter.Select(kind, index); }

private:
    TCalKitConverter &FConverter;
};

} // namespace

TCalKitConverterFrm::TCalKitConverterFrm(QWidget *owner, TCalKitConverter *converter)
    : TBaseForm(owner), FConverter(converter)
{
    for (int cls = 0; cls < 4; ++cls) {
        const QString name = QLatin1String(ObjectNames[cls]);
        pnStd[cls] = MakePagePanel(this, QStringLiteral("pn%1Std").arg(name), 1);
        pnStdValue[cls] = MakePagePanel(this, QStringLiteral("pn%1StdValue").arg(name), 2);
        pnCls[cls] = MakePagePanel(this, QStringLiteral("pn%1Cls").arg(name), 1);
        pnClsValue[cls] = MakePagePanel(this, QStringLiteral("pn%1ClsValue").arg(name), 2);
        // Label and value open the same list. The class number is captured by value, so each
        // handler keeps its own after the loop has ended.
        for (TPanel *panel : {pnCls[cls], pnClsValue[cls]})
            panel->OnMouseDown = [this, cls](QObject *, TMouseButton, TShiftState, int, int) {
                ClassMouseDown(cls);
            };
    }
    btCancel = MakePageButton(this, QStringLiteral("btCancel"));
    btCancel->OnMouseDown = [this](QObject *, TMouseButton, TShiftState, int, int) {
        btCancelMouseDown();
    };
    btApply = MakePageButton(this, QStringLiteral("btApply"));
    btApply->OnMouseDown = [this](QObject *, TMouseButton, TShiftState, int, int) {
        btApplyMouseDown();
    };

    // These calls touch every panel and both buttons, so they must follow the creation of all of
    // them.
    TranslateTexts();
    ArrangeControls();
    UpdateValues();
}

void TCalKitConverterFrm::TranslateTexts()
{
    TopPanel->SetCaption(Translate(QStringLiteral("CalKit Converter")));
    for (int cls = 0; cls < 4; ++cls) {
        pnStd[cls]->SetCaption(QLatin1Char(' ') + Translate(QStringLiteral("VORM Std")));
        pnStdValue[cls]->SetCaption(QLatin1Char(' ') + Translate(QLatin1String(ClassNames[cls])));
        pnCls[cls]->SetCaption(QLatin1Char(' ') + Translate(QStringLiteral("PX2ME SubClass")));
    }
    btCancel->SetCaption(QLatin1Char(' ') + Translate(QStringLiteral("Cancel")));
    btApply->SetCaption(QLatin1Char(' ') + Translate(QStringLiteral("Ok")));
}

void TCalKitConverterFrm::UpdateValues()
{
    for (int cls = 0; cls < 4; ++cls) {
        // Without a converter the value panels show a blank instead of a name.
        const QString name =
            FConverter ? FConverter->SubClassName(FConverter->SelectedSubClass(cls)) : QString();
        pnClsValue[cls]->SetCaption(QLatin1Char(' ') + name);
    }
    TBaseForm::UpdateValues();
}

void TCalKitConverterFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    const int g = ViewProperties ? ViewProperties->Gap : 6;
    const int h = ViewProperties ? ViewProperties->ButtonHeight : 30;
    const int width = 2 * g + TextWidth(QString(30, QLatin1Char('H')));
    // Six rows with seven gaps: the title, four classes and the buttons. With the fallback sizes
    // that is 7 * 6 + 6 * 30 = 222 pixels.
    resize(width, 7 * g + 6 * h);
    TopPanel->setGeometry(CellRect(1, width, 1, 1, 0).ToQRect());
    for (int cls = 0; cls < 4; ++cls) {
        // Class 0 lies in row 2 and class 3 in row 5, between the title in row 1 and the buttons
        // in row 6.
        LayoutLabelValuePanels(pnStd[cls], pnStdValue[cls], CellRect(cls + 2, width, 1, 2, 0));
        LayoutLabelValuePanels(pnCls[cls], pnClsValue[cls], CellRect(cls + 2, width, 2, 2, 0));
    }
    btCancel->setGeometry(CellRect(6, width, 1, 2, 0).ToQRect());
    btApply->setGeometry(CellRect(6, width, 2, 2, 0).ToQRect());
}

void TCalKitConverterFrm::ClassMouseDown(int cls)
{
    if (!FConverter || FConverter->Selected(cls) < 0)
        return;
    TCandidates candidates(*FConverter);
    // The dialog can be destroyed while the modal list runs; the guard then reads null, and no
    // member may be touched.
    QPointer<TCalKitConverterFrm> self(this);
    Busy = true;
    {
        TSubClsListFrm list(this, cls, &candidates);
        list.ShowModal();
    }
    if (!self)
        return;
    Busy = false;
    UpdateValues();
}

void TCalKitConverterFrm::btApplyMouseDown()
{
    CloseDialog(ResultYes);
}

void TCalKitConverterFrm::btCancelMouseDown()
{
    CloseDialog(2);
}

void TCalKitConverterFrm::FormKeyDown(int &key, TShiftState)
{
    if (key == vkEscape || key == vkCancel) {
        key = 0;
        CloseDialog(2);
    }
}

void InstallForeignKitImport(QWidget *owner)
{
    if (!owner) {
        ForeignKitReader = nullptr;
        return;
    }
    // The hook can outlive the window it was installed for. The guarded pointer then hands the
    // dialog a null owner, not a dangling one.
    QPointer<QWidget> main(owner);
    ForeignKitReader = [main](TCalKit &kit, TCustomIniFile &ini) {
        TMessageBoxRequest box;
        box.Caption = Translate(QStringLiteral("Warning"));
        box.Text =
            Translate(QStringLiteral("Non-standard file format (PX2ME or PX4ME).")) +
            QLatin1Char('\n') +
            Translate(QStringLiteral("An attempt will be made to import data")) +
            QLatin1Char('\n') +
            Translate(QStringLiteral("for classes \"Open\", \"Short\", \"Load\", \"Thru\"."));
        box.Buttons = mbOk;
        box.Icon = miWarning;
        ShowMessageBox(box);
        // Declared before the dialog, so it is destroyed after it, as the dialog's pointer to it
        // requires.
        TCalKitConverter converter(ini);
        TCalKitConverterFrm dialog(main.data(), &converter);
        if (dialog.ShowModal() == TCalKitConverterFrm::ResultYes)
            converter.ApplyTo(kit);
    };
}
