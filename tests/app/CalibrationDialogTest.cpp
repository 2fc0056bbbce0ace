// The calibration dialog on the running demo program: the correction type
// Apply computes from the measured standards, the refusal of standards
// measured alike, Cancel, the system Z0 and correction rows, the refresh on
// a change of the active channel, the left bar's key that opens it and its
// port extension key.

#include "PageFixture.h"

#include "CalDialogUnit.h"
#include "CalKitsDM.h"
#include "Calibr.h"
#include "CalibratorDM.h"
#include "DialogSeams.h"
#include "DigitalKeyboardUnit.h"
#include "FastIni.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "LeftPanelFrame.h"
#include "Main.h"
#include "MessageBoxWatch.h"
#include "PageScript.h"
#include "Panel.h"
#include "PortExtensionDialogUnit.h"
#include "Range.h"
#include "RangeViewFrame.h"
#include "UnitsDM.h"
#include "ViewPropertiesDM.h"

#include <QLineEdit>
#include <QPointer>

namespace
{

// Exercises the calibration dialog against the calibration of a channel of the running demo
// program. Most tests store made-up standards directly, open the dialog, press a key or button,
// and then compare the dialog's panels with the channel's correction type and error terms. Two
// tests use the left bar and let the demo measure instead. A successful Apply or a Cancel releases
// the dialog, so it is held by QPointer and checked before further use; where it stays open, the
// test deletes it. Error terms and stored standards are separate: computing terms uses up the
// standards, and cancelling drops standards but leaves the terms.
constexpr TColor CalMeasuredColor = 0x80FF80;
// Panel colour of a standard with no stored measurement.
constexpr TColor CalSilverColor = 0xC0C0C0;

class CalibrationDialog : public TPageTest
{
protected:
    // Returns the live calibration of the channel's view, so changes made through it are what the
    // dialog sees.
    TCalibr &Cal(int channel) { return *Form->GetView(channel)->GetCalibration(); }

    // Stores a made-up reflection as standard (1 Short, 2 Open, 3 Load) of
    // the channel's calibration, as a measurement would.
    void StoreStandard(int channel, int standard)
    {
        // The data takes its length from the channel's own range, so there is one value for each
        // of its points.
        const TRange &range = *Form->GetView(channel)->GetRange();
        const TComplex value = standard == 1 ? TComplex{-0.9, 0.1}
                               : standard == 2 ? TComplex{0.95, -0.1}
                                               : TComplex{0.02, 0.01};
        const std::vector<TComplex> values(static_cast<std::size_t>(range.PointCount()), value);
        // A failed ASSERT leaves this helper but not the test that called it, which then goes on
        // without the standard.
        ASSERT_TRUE(Cal(channel).SetStandardData(standard, 0, values, range));
    }

    // A modeless dialog on the main window, as the left bar opens it,
    // painted once (the look repaints panels by their tags).
    QPointer<TCalibrationFrm> Open()
    {
        // The main form is the parent, yet the dialog can go away earlier when it is closed. The
        // returned QPointer becomes null in that case.
        auto *dialog = new TCalibrationFrm(Form);
        dialog->show();
        dialog->grab();
        return dialog;
    }
};

} // namespace

// Each case stores a set of standards and applies it by button or by Enter. The set decides the
// type: Open gives 2, Short alone 3 and all three 4, while Load alone gives nothing.
TEST_F(CalibrationDialog, ApplyPicksTheCorrectionFromTheMeasuredStandards)
{
    Form->SetActiveView(0);
    const struct {
        const char *Name;
        std::vector<int> Standards;
        bool Enter; // else the Apply button
        bool ApplyEnabled;
        int Type; // 0: nothing computed, the dialog stays open
    } cases[] = {
        {"nothing, Enter", {}, true, false, 0},
        {"Open and Short", {2, 1}, false, true, 2},
        {"Short alone", {1}, false, true, 3},
        {"Load alone, Enter", {3}, true, false, 0},
        {"all three, Enter", {1, 2, 3}, true, true, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        Cal(0).Clear();
        for (int s : c.Standards)
            StoreStandard(0, s);
        // Opened after the standards are stored, so the colours and the Apply state below come
        // from what the dialog finds on opening.
        QPointer<TCalibrationFrm> dialog = Open();
        const auto has = [&](int s) {
            return std::find(c.Standards.begin(), c.Standards.end(), s) != c.Standards.end();
        };
        EXPECT_EQ(dialog->pnShort->Color(), has(1) ? CalMeasuredColor : CalSilverColor);
        EXPECT_EQ(dialog->pnOpen->Color(), has(2) ? CalMeasuredColor : CalSilverColor);
        EXPECT_EQ(dialog->pnLoad->Color(), has(3) ? CalMeasuredColor : CalSilverColor);
        EXPECT_EQ(dialog->btApply->Enabled(), c.ApplyEnabled);
        // Enter does not pass through the button, so it is the way to try applying while Apply is
        // disabled. Nothing may be computed then.
        if (c.Enter)
            PressKey(dialog.data(), Qt::Key_Return);
        else
            Press(dialog->btApply);
        EXPECT_EQ(Cal(0).CorrType[0], c.Type);
        // The calibration has no error-term range until a computation succeeds, so a null pointer
        // goes together with type 0.
        EXPECT_EQ(Cal(0).GetCalRange() != nullptr, c.Type != 0);
        if (c.Type == 0) {
            ASSERT_TRUE(dialog);
            EXPECT_FALSE(dialog->IsReleased());
            EXPECT_TRUE(dialog->isVisible());
            delete dialog.data();
        } else {
            // A closed dialog is either destroyed already or marked as released and awaiting
            // deletion; both count as closed.
            EXPECT_TRUE(!dialog || dialog->IsReleased());
            EXPECT_EQ(Cal(0).CorrectionTypeName(0),
                      QLatin1String(c.Type == 4 ? "F1" : c.Type == 2 ? "RO" : "RS"));
        }
    }
}

// Puts a finished Open calibration in force, adds two fresh standards and leaves the dialog in
// three ways. The fresh standards must go and the finished calibration must stay.
TEST_F(CalibrationDialog, CancelDropsTheStandardsAndKeepsTheTerms)
{
    Form->SetActiveView(0);
    const struct {
        const char *Name;
        std::function<void(TCalibrationFrm &)> Act;
    } cases[] = {
        {"Cancel", [](TCalibrationFrm &d) { Press(d.btCancel); }},
        {"Escape", [](TCalibrationFrm &d) { PressKey(&d, Qt::Key_Escape); }},
        {"Break", [](TCalibrationFrm &d) { PressKey(&d, Qt::Key_Cancel); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        Cal(0).Clear();
        StoreStandard(0, 2);
        // Computes terms from the Open and uses up that standard, so what is pending afterwards is
        // just the Short and the Load stored next.
        ASSERT_TRUE(Cal(0).ComputeErrorTerms(2, false));
        StoreStandard(0, 1);
        StoreStandard(0, 3);
        QPointer<TCalibrationFrm> dialog = Open();
        EXPECT_EQ(dialog->pnShort->Color(), CalMeasuredColor);
        EXPECT_EQ(dialog->pnLoad->Color(), CalMeasuredColor);
        c.Act(*dialog);
        EXPECT_TRUE(!dialog || dialog->IsReleased());
        for (int s = 1; s <= 3; ++s)
            EXPECT_FALSE(Cal(0).IsStandardMeasured(s, 0)) << s;
        EXPECT_EQ(Cal(0).CorrType[0], 2);
        EXPECT_NE(Cal(0).GetCalRange(), nullptr);
        // A second dialog checks that the standards are gone from the channel itself and were not
        // merely hidden by the first one.
        QPointer<TCalibrationFrm> again = Open();
        for (TPanel *mark : {again->pnShort, again->pnOpen, again->pnLoad})
            EXPECT_EQ(mark->Color(), CalSilverColor);
        delete again.data();
    }
}

TEST_F(CalibrationDialog, SystemZ0IsKeptInItsLimitsAndCorrectionToggles)
{
    // Makes number entry go through the on-screen keypad, which TypeIntoKeypads operates below.
    ViewProperties->UseDigitalPanel = true;
    QPointer<TCalibrationFrm> dialog = Open();
    const auto ohms = [](double value) {
        return QLatin1Char(' ') + TUnits::FormatValue(0, Units->ResistanceUnits, value);
    };
    EXPECT_EQ(dialog->pnSystemZ0Value->Caption(), ohms(50));
    // Pins the visible text as well, because the line before builds its expectation with the same
    // formatter the program has.
    EXPECT_TRUE(dialog->pnSystemZ0Value->Caption().startsWith(QLatin1String(" 50 ")));
    const struct {
        const char *Typed;
        double Stored;
    } cases[] = {{"0", 0.001}, {"75", 75}, {"20000", 10000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Typed);
        QString caption;
        TypeIntoKeypads(QLatin1String(c.Typed), caption);
        dialog->pnSystemZ0MouseDown();
        // Removes the handler set up by TypeIntoKeypads before caption, which it fills, goes out
        // of scope.
        SetModalRunHandler({});
        ASSERT_TRUE(dialog);
        EXPECT_EQ(caption, Translate(QStringLiteral("System Z0")));
        EXPECT_DOUBLE_EQ(CalKitsModule->SystemZ0, c.Stored);
    }
    EXPECT_EQ(dialog->pnSystemZ0Value->Caption(), ohms(10000));

    // The flag is inverted against the caption: false means that correction is on and the panel
    // reads ON.
    ASSERT_FALSE(Calibrator->UserCorrectionDisabled);
    EXPECT_EQ(dialog->pnCorrectionValue->Caption(), Spaced("ON"));
    Press(dialog->pnCorrectionValue);
    EXPECT_TRUE(Calibrator->UserCorrectionDisabled);
    EXPECT_EQ(dialog->pnCorrectionValue->Caption(), Spaced("OFF"));
    // The name panel toggles like the value panel. This second press also leaves correction on, as
    // the test found it.
    Press(dialog->pnCorrection);
    EXPECT_FALSE(Calibrator->UserCorrectionDisabled);
    delete dialog.data();
}

// Gives two channels different calibration states and switches between them under an open dialog.
// The dialog has to follow without being told by the test.
TEST_F(CalibrationDialog, ANewActiveChannelRefreshesEveryRow)
{
    Form->SetChannelLayout(1);
    ASSERT_GE(Form->GetChannelCount(), 2);
    Form->SetActiveView(0);
    Cal(0).Clear();
    Cal(1).Clear();
    StoreStandard(1, 2);
    ASSERT_TRUE(Cal(1).ComputeErrorTerms(2, false));
    // The terms were computed directly on the calibration, so the view has to renew its correction
    // state before its caption can be compared.
    Form->GetView(1)->UpdateCorrectionState();
    // Stored after the computation, so channel 1 has a pending Short next to terms made from an
    // Open.
    StoreStandard(1, 1);
    QPointer<TCalibrationFrm> dialog = Open();
    const QString state0 = dialog->pnStatePCValue->Caption();
    EXPECT_FALSE(dialog->btApply->Enabled());
    EXPECT_EQ(dialog->pnShort->Color(), CalSilverColor);

    Form->SetActiveView(1);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->pnStatePCValue->Caption(),
              QLatin1Char(' ') + Form->GetView(1)->GetCorrection().GetCorrectionCaption());
    // Guards the check above: if both channels had the same caption, a dialog that did not refresh
    // would pass it too.
    EXPECT_NE(dialog->pnStatePCValue->Caption(), state0);
    EXPECT_EQ(dialog->pnShort->Color(), CalMeasuredColor);
    // The Open was used up by the computation on this channel, so its mark is not lit although the
    // terms came from it.
    EXPECT_EQ(dialog->pnOpen->Color(), CalSilverColor);
    EXPECT_TRUE(dialog->btApply->Enabled());
    // Apply acts on the channel active now.
    Press(dialog->btApply);
    // The pending Short alone gives type 3 and replaces the Open's 2. Channel 0 must keep 0, even
    // though the dialog was opened on it.
    EXPECT_EQ(Cal(1).CorrType[0], 3);
    EXPECT_EQ(Cal(0).CorrType[0], 0);
}

TEST_F(CalibrationDialog, LeftBarKeyOpensOneDialogThatMeasuresTheActiveChannel)
{
    // The standard is taken from the analyzer's sweeps, so the test first waits until they have
    // arrived.
    ASSERT_TRUE(WaitForSweeps());
    for (int press = 0; press < 2; ++press) {
        // The click acts on the key under the pointer, so the hover index has to be set before it,
        // anew for the second press.
        Form->LeftPanel()->SetHoverIndex(0);
        Form->LeftPanelClick();
    }
    const QList<TBaseForm *> pages = FindPages(QStringLiteral("TCalibrationFrm"));
    // The second press must find the dialog that is already open instead of adding another.
    ASSERT_EQ(pages.size(), 1);
    QPointer<TCalibrationFrm> dialog = static_cast<TCalibrationFrm *>(pages.front());
    EXPECT_EQ(dialog->TopPanel->Caption(), Translate(QStringLiteral("Calibration")));
    const TCalKit *kit = CalKitsModule->Kits->ActiveKit();
    EXPECT_EQ(dialog->pnCalKitValue->Caption(), QLatin1Char(' ') + kit->Name);
    EXPECT_EQ(dialog->btOpen->Caption(), QLatin1Char(' ') + kit->Std(ksOpen)->Name);
    EXPECT_EQ(dialog->btLoad->Caption(), QLatin1Char(' ') + kit->Std(ksLoad)->Name);
    EXPECT_FALSE(dialog->btPowerCal->isVisible());
    EXPECT_FALSE(dialog->btAutoCal->Enabled());
    EXPECT_EQ(dialog->width(), PageWidthOf(*dialog));
    EXPECT_EQ(dialog->height(), PageHeightOf(11));
    Picture(*dialog, "CalibrationDialog.png");

    // Removes anything measured earlier, so that the checks after the press speak for this
    // measurement alone.
    Cal(Form->GetActiveViewIndex()).Clear();
    Press(dialog->btOpen);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(Cal(Form->GetActiveViewIndex()).IsStandardMeasured(2, 0));
    EXPECT_EQ(dialog->pnOpen->Color(), CalMeasuredColor);
    EXPECT_TRUE(dialog->btApply->Enabled());
    Picture(*dialog, "CalibrationDialogOpenMeasured.png");
    delete dialog.data();
}
TEST_F(CalibrationDialog, DemoStandardsMeasuredAlikeAreRefusedAndThePreviousCalibrationStays)
{
    ASSERT_TRUE(WaitForSweeps());
    const int channel = Form->GetActiveViewIndex();
    Cal(channel).Clear();
    // An Open calibration is put in force first, so that the refusal has something it could
    // wrongly overwrite.
    StoreStandard(channel, 2);
    ASSERT_TRUE(Cal(channel).ComputeErrorTerms(2, false));
    // The serialized calibration and the pointer to its terms are both kept, to show later that
    // neither content nor object was replaced.
    QByteArray before;
    ASSERT_TRUE(Cal(channel).WriteToStream(before));
    const TCalRange *terms = Cal(channel).GetCalRange();

    Form->LeftPanel()->SetHoverIndex(0);
    Form->LeftPanelClick();
    const QList<TBaseForm *> pages = FindPages(QStringLiteral("TCalibrationFrm"));
    ASSERT_EQ(pages.size(), 1);
    QPointer<TCalibrationFrm> dialog = static_cast<TCalibrationFrm *>(pages.front());
    // The demo answers every standard with the same reflection, as an
    // analyzer does when the standard is not changed between measurements.
    for (TLbButton *standard : {dialog->btOpen, dialog->btShort, dialog->btLoad}) {
        Press(standard);
        ASSERT_TRUE(dialog);
    }
    ASSERT_TRUE(dialog->btApply->Enabled());

    QString text;
    QStringList buttons;
    // Apply blocks in a real message box, so the watch has to act from inside it: it reads the
    // texts, takes the picture and clicks the button that lets Apply return.
    TMessageBoxWatch watch([&](QMessageBox &box) {
        text = box.text();
        buttons = TMessageBoxWatch::ButtonTexts(box);
        const QImage picture = TMessageBoxWatch::Composite(*Form, {dialog.data(), &box});
        EXPECT_TRUE(picture.save(QStringLiteral(VORM_PICTURE_DIR "/CalibrationRefused.png")));
        box.buttons().front()->click();
    });
    Press(dialog->btApply);
    EXPECT_EQ(watch.Shown, 1);
    // The expected text is Russian and says that the measured standards are too similar and that
    // the connection and the calibration kit should be checked.
    EXPECT_EQ(text.toStdString(),
              "Измеренные меры слишком похожи: проверьте подключение и калибровочный набор");
    EXPECT_EQ(buttons.join(QLatin1Char(',')).toStdString(), "ОК");

    // The calibration in force stays, and the dialog with the standards for
    // another try.
    EXPECT_EQ(Cal(channel).GetCalRange(), terms);
    EXPECT_EQ(Cal(channel).CorrType[0], 2);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->IsReleased());
    EXPECT_EQ(dialog->pnLoad->Color(), CalMeasuredColor);
    QByteArray after;
    ASSERT_TRUE(Cal(channel).WriteToStream(after));
    // Three standards are pending now and none were when before was written, so equal bytes also
    // show that pending standards are not part of the stream.
    EXPECT_EQ(after, before);
    delete dialog.data();
}

TEST_F(CalibrationDialog, PortExtensionKeyOpensItsPageAndComesBack)
{
    Form->SetActiveView(0);
    QPointer<TCalibrationFrm> dialog = Open();
    TRange &range = *Form->GetActiveRange();
    // Remembered so that the range can be put back at the end, as the page toggles the setting on
    // the live channel.
    const bool enabled = range.PortExtensionsEnabled;
    bool asideMeanwhile = false;
    QWidget *owner = nullptr;
    // Runs in place of the modal loop of the port extension page. The look at the calibration
    // dialog is taken here because it is hidden and Busy just while the page is open.
    TModalScript script([&](QDialog &d) {
        auto *page = qobject_cast<TPortExtensionFrm *>(&d);
        if (!page)
            return 2;
        asideMeanwhile = dialog->Busy && !dialog->isVisible();
        owner = page->parentWidget();
        // The page edits the active channel; its Ok key closes it.
        Press(page->pnPortExtensionValue);
        Press(page->btOk);
        return d.result();
    });
    Press(dialog->btPortExtension);
    EXPECT_EQ(script.Runs, QStringList{QStringLiteral("TPortExtensionFrm")});
    EXPECT_TRUE(asideMeanwhile);
    // The page belongs to the main form and not to the calibration dialog, which is hidden at that
    // time.
    EXPECT_EQ(owner, Form);
    EXPECT_NE(range.PortExtensionsEnabled, enabled);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->Busy);
    EXPECT_FALSE(dialog->IsReleased());
    range.SetPortExtensionsEnabled(enabled);
    delete dialog.data();
}

// The active kit's Open holds a capacitance its file could not read: Apply
// with the open measured says so, naming the kit, the standard and the key,
// and no correction comes into force; the kit read whole calibrates.
TEST_F(CalibrationDialog, ApplyRefusesAKitValueThatCannotBeRead)
{
    Form->SetActiveView(0);
    TCalKit &kit = *CalKitsModule->Kits->ActiveKit();
    // Passes the active kit through an ini with one key replaced, so the capacitance of the Open
    // is the single value that differs between the two runs.
    const auto readKit = [&kit](const QString &c0) {
        TFastIni ini{QString()};
        kit.WriteIni(ini);
        ini.WriteString(QStringLiteral("Open"), QStringLiteral("C0"), c0);
        kit.ReadIni(ini);
    };
    // The first text is no number and must stop Apply. The second is a valid one and shows that
    // nothing else in the setup causes the refusal.
    for (const char *c0 : {"q", "5E-15"}) {
        SCOPED_TRACE(c0);
        const bool unread = *c0 == 'q';
        readKit(QLatin1String(c0));
        Cal(0).Clear();
        // Only the Open is stored, so Apply computes from the very standard whose capacitance was
        // replaced.
        StoreStandard(0, 2);
        QPointer<TCalibrationFrm> dialog = Open();
        QString text;
        TMessageBoxWatch watch([&](QMessageBox &box) {
            text = box.text();
            const QImage picture = TMessageBoxWatch::Composite(*Form, {dialog.data(), &box});
            EXPECT_TRUE(picture.save(QStringLiteral(VORM_PICTURE_DIR "/CalibrationKitUnread.png")));
            box.buttons().front()->click();
        });
        Press(dialog->btApply);
        EXPECT_EQ(watch.Shown, unread ? 1 : 0);
        if (unread) {
            // The box quotes the section, the key and the text as they stand in the kit file,
            // which lets the user find the bad line.
            EXPECT_TRUE(text.contains(kit.Name) && text.contains(QStringLiteral("[Open] C0=q")))
                << text.toStdString();
            // No terms existed before, so type 0 and a null range mean that the refusal left
            // nothing half computed.
            EXPECT_EQ(Cal(0).CorrType[0], 0);
            EXPECT_EQ(Cal(0).GetCalRange(), nullptr);
            ASSERT_TRUE(dialog);
            EXPECT_TRUE(dialog->isVisible());
            delete dialog.data();
        } else {
            EXPECT_EQ(Cal(0).CorrType[0], 2);
            EXPECT_TRUE(!dialog || dialog->IsReleased());
        }
    }
    // The active kit is shared with the rest of the program, so the replaced capacitance is undone
    // here.
    kit.RestoreBuiltIn();
}
