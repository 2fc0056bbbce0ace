// The auto port extension dialog on the running demo program: the user
// span rows, Enter as Cancel, the marker rule of Open and Short, the
// measurements with Apply, and the port extension page's key that opens it.

#include "PageFixture.h"

#include "AutoExtensionPortUnit.h"
#include "CalibratorDM.h"
#include "DialogSeams.h"
#include "DigitalKeyboardUnit.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "Main.h"
#include "MarkersUnit.h"
#include "MethodListUnit.h"
#include "Panel.h"
#include "PortExtensionDialogUnit.h"
#include "ViewPropertiesDM.h"
#include "emiSGrid.h"

#include <QPointer>

namespace
{

// The panel colour expected once a standard is measured; the silver below is that of a standard
// still to be measured.
constexpr TColor AutoExtTakenColor = 8454016;
constexpr TColor AutoExtSilverColor = 0xC0C0C0;

class AutoExtensionDialog : public TPageTest
{
protected:
    void TearDown() override
    {
        // Measured standards live in Calibrator and outlast the dialog, so they are dropped here,
        // before the base teardown. The null check lets the teardown run even when there is no
        // Calibrator.
        if (Calibrator)
            Calibrator->ClearAutoExtension();
        TPageTest::TearDown();
    }
};

} // namespace

// The cases walk from method 0 through 1, 2 and 1 back to 0, so the span rows have to appear twice
// and vanish twice in one and the same dialog, not just be right when it is built.
TEST_F(AutoExtensionDialog, UserSpanRowsComeAndGoWithTheMethod)
{
    Calibrator->SetAutoExtensionMethod(0);
    TAutoExtensionFrm dialog(Form);
    dialog.show();
    dialog.grab();
    EXPECT_EQ(dialog.TopPanel->Caption(), Translate(QStringLiteral("Auto Extension Port")));
    EXPECT_EQ(dialog.width(), PageWidthOf(dialog));
    const struct {
        int Row; // picked in the method list
        int Method;
        bool Span;
        int Rows;
        const char *Name;
    } cases[] = {
        {1, 1, true, 8, "User Span"},
        {2, 2, false, 7, "Active Marker"},
        {1, 1, true, 8, "User Span"},
        {0, 0, false, 7, "Current Span"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // Stands in for the user at the method list that pnMethodMouseDown opens: it picks the row
        // and applies it. Another dialog would get no input and just hand back its result.
        SetModalRunHandler([&](QDialog &d) {
            if (auto *list = qobject_cast<TMethodListFrm *>(&d)) {
                list->sgList->SetRow(c.Row);
                list->btApplyMouseDown();
            }
            return d.result();
        });
        dialog.pnMethodMouseDown();
        // The handler refers to this round's variables, so it is taken out before they go.
        SetModalRunHandler({});
        EXPECT_EQ(Calibrator->AutoExtMethod, c.Method);
        EXPECT_EQ(dialog.pnMethodValue->Caption(), Spaced(c.Name));
        EXPECT_EQ(dialog.UserSpanShown(), c.Span);
        EXPECT_EQ(dialog.pnFreq1->isVisible(), c.Span);
        EXPECT_EQ(dialog.pnFreq2Value->isVisible(), c.Span);
        // The window has to resize with its rows: eight while the user span is shown, seven
        // otherwise.
        EXPECT_EQ(dialog.height(), PageHeightOf(c.Rows));
        if (c.Span)
            Picture(dialog, "AutoExtensionUserSpan.png");
    }
    Picture(dialog, "AutoExtension.png");
}

TEST_F(AutoExtensionDialog, SwitchesAndUserFrequencies)
{
    Calibrator->SetAutoExtensionMethod(1);
    ViewProperties->UseDigitalPanel = true;
    TAutoExtensionFrm dialog(Form);
    EXPECT_EQ(dialog.pnIncludeLossValue->Caption(), Spaced("OFF"));
    Press(dialog.pnIncludeLossValue);
    EXPECT_TRUE(Calibrator->AutoExtIncludeLoss);
    EXPECT_EQ(dialog.pnIncludeLossValue->Caption(), Spaced("ON"));
    // The loss switch was pressed on its value panel, this one on its caption panel: a press on
    // either kind has to toggle.
    Press(dialog.pnAdjustMismatch);
    EXPECT_TRUE(Calibrator->AutoExtAdjMismatch);
    EXPECT_EQ(dialog.pnAdjustMismatchValue->Caption(), Spaced("ON"));

    const struct {
        bool Stop;
        const char *Typed;
        const char *Title;
    } cases[] = {{false, "250", "Frequency 1"}, {true, "1500", "Frequency 2"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Title);
        QString title;
        // Has to come before the click, because the keypad opens and is answered inside the
        // mouse-down call; title is filled on the way and checked afterwards.
        TypeIntoKeypads(QLatin1String(c.Typed), title);
        if (c.Stop)
            dialog.pnFreq2MouseDown();
        else
            dialog.pnFreq1MouseDown();
        SetModalRunHandler({});
        EXPECT_EQ(title, Translate(QLatin1String(c.Title)));
        // The value is stored as the number typed, 1500 for the stop; it is just the display that
        // scales it, to 1.5 further down.
        EXPECT_DOUBLE_EQ(c.Stop ? Calibrator->AutoExtUserStop : Calibrator->AutoExtUserStart,
                         QByteArray(c.Typed).toDouble());
    }
    EXPECT_TRUE(dialog.pnFreq1Value->Caption().startsWith(QLatin1String(" 250 ")));
    EXPECT_TRUE(dialog.pnFreq2Value->Caption().startsWith(QLatin1String(" 1.5 ")));
}

TEST_F(AutoExtensionDialog, ActiveMarkerWithoutMarkerDisablesTheMeasurements)
{
    ASSERT_TRUE(WaitForSweeps());
    TMarkerList *markers = Form->GetActiveMarkerList();
    ASSERT_NE(markers, nullptr);
    // The rest of the test means something only while no marker is active, hence a fatal check.
    ASSERT_EQ(markers->GetActiveMarker(), nullptr);
    Calibrator->SetAutoExtensionMethod(2);
    TAutoExtensionFrm dialog(Form);
    EXPECT_FALSE(dialog.btOpen->Enabled());
    EXPECT_FALSE(dialog.btShort->Enabled());
    // A press on the disabled key must not start a measurement, which the next line proves from
    // the calibrator's side.
    Press(dialog.btOpen);
    EXPECT_FALSE(Calibrator->HasAutoExtensionOpen());
    markers->AddMarker();
    // The marker was added behind the dialog's back, so the dialog is told to work out its keys
    // again.
    dialog.UpdateValues();
    EXPECT_TRUE(dialog.btOpen->Enabled());
    Calibrator->SetAutoExtensionMethod(0);
    dialog.UpdateValues();
    EXPECT_TRUE(dialog.btShort->Enabled());
}

// Each way of closing gets a new dialog with a freshly measured open. Apply ends with 1 and the
// other three with 2, which pins down that Enter acts as Cancel here and not as Apply.
TEST_F(AutoExtensionDialog, MeasuredStandardsApplyOrAreDroppedByEnter)
{
    ASSERT_TRUE(WaitForSweeps());
    Calibrator->SetAutoExtensionMethod(0);
    enum class End { Apply, Enter, Cancel, Escape };
    const struct {
        const char *Name;
        End How;
        int Result;
    } cases[] = {{"Apply", End::Apply, 1},
                 {"Enter", End::Enter, 2},
                 {"Cancel", End::Cancel, 2},
                 {"Escape", End::Escape, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // Modal, as the port extension page runs it.
        TAutoExtensionFrm dialog(Form);
        SetModalRunHandler([&](QDialog &d) {
            // Pressing Open runs a second modal window, so this handler is entered again from
            // within itself. That window is told apart by its address and really executed, since
            // the measurement needs its event loop to finish.
            if (&d != &dialog) // the measurement's wait window
                return d.exec();
            EXPECT_FALSE(dialog.btApply->Enabled());
            Press(dialog.btApply); // nothing measured: stays
            // A result still at 0 shows that the press did not close the dialog.
            EXPECT_EQ(d.result(), 0);
            Press(dialog.btOpen);
            dialog.grab();
            EXPECT_TRUE(Calibrator->HasAutoExtensionOpen());
            EXPECT_EQ(dialog.pnOpen->Color(), AutoExtTakenColor);
            EXPECT_EQ(dialog.pnShort->Color(), AutoExtSilverColor);
            EXPECT_TRUE(dialog.btApply->Enabled());
            switch (c.How) {
            case End::Apply:
                Press(dialog.btApply);
                break;
            case End::Enter:
                PressKey(&dialog, Qt::Key_Return);
                break;
            case End::Cancel:
                Press(dialog.btCancel);
                break;
            case End::Escape:
                PressKey(&dialog, Qt::Key_Escape);
                break;
            }
            return d.result();
        });
        EXPECT_EQ(dialog.ShowModal(), c.Result);
        SetModalRunHandler({});
        // Holds after Apply too: the measured open is used up or dropped on each way out, so the
        // next round starts with Apply disabled again.
        EXPECT_FALSE(Calibrator->HasAutoExtensionOpen());
    }
}

TEST_F(AutoExtensionDialog, PortExtensionPageKeyOpensIt)
{
    TPortExtensionFrm page(Form);
    page.show();
    QStringList opened;
    // Notes the class of the dialog and returns 2, the result of a cancelled one, without running
    // it.
    SetModalRunHandler([&](QDialog &d) {
        opened << QString::fromLatin1(d.metaObject()->className());
        return 2;
    });
    Press(page.btAutoPortExt);
    SetModalRunHandler({});
    // Comparing the whole list also proves that one press opens exactly one dialog.
    EXPECT_EQ(opened, QStringList{QStringLiteral("TAutoExtensionFrm")});
    EXPECT_TRUE(page.isVisible());
}
