// The cable loss correction dialog on the running demo program: the values
// of the active channel window, the compensation switch, the keypads and
// their clamping by the window, the keys that close it, and the
// time-domain page's key that opens it.

#include "PageFixture.h"

#include "CableLossUnit.h"
#include "DialogSeams.h"
#include "DigitalKeyboardUnit.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "Main.h"
#include "Panel.h"
#include "RangeViewFrame.h"
#include "TimeDomainUnit.h"
#include "ViewPropertiesDM.h"

namespace
{

using CableLossDialog = TPageTest;

} // namespace

TEST_F(CableLossDialog, RowsShowAndChangeTheActiveChannel)
{
    Form->SetActiveView(0);
    TRangeView &view = *Form->GetView(0);
    TCableLossFrm dialog(Form);
    EXPECT_EQ(dialog.TopPanel->Caption(), Translate(QStringLiteral("Cable Loss Correction")));
    EXPECT_EQ(dialog.height(), PageHeightOf(7));
    ASSERT_FALSE(view.CableLossEnabled());
    EXPECT_EQ(dialog.pnEnableCLValue->Caption(), Spaced("OFF"));
    Press(dialog.pnEnableCL);
    EXPECT_TRUE(view.CableLossEnabled());
    EXPECT_EQ(dialog.pnEnableCLValue->Caption(), Spaced("ON"));
    EXPECT_EQ(dialog.pnVelocityValue->Caption(), QLatin1String(" 1"));

    ViewProperties->UseDigitalPanel = true;
    const struct {
        const char *Typed;
        void (TCableLossFrm::*Row)();
        const char *Title;
        double (TRangeView::*Read)() const;
        double Stored;
    } cases[] = {
        {"0.66", &TCableLossFrm::pnVelocityMouseDown, "Velocity", &TRangeView::VelocityFactor,
         0.66},
        {"1.5", &TCableLossFrm::pnVelocityMouseDown, "Velocity", &TRangeView::VelocityFactor, 1.0},
        {"0.5", &TCableLossFrm::pnCableLossMouseDown, "Cable Loss", &TRangeView::CableLoss, 0.5},
        {"5000", &TCableLossFrm::pnCableLossMouseDown, "Cable Loss", &TRangeView::CableLoss, 1000},
        {"250", &TCableLossFrm::pnFrequencyMouseDown, "Frequency",
         &TRangeView::CableLossFrequency, 250},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.Title) + " " + c.Typed);
        QString title;
        SetModalRunHandler([&](QDialog &d) {
            if (auto *keypad = qobject_cast<TDigitalKeyboardFrm *>(&d)) {
                title = keypad->TopPanel->Caption();
                keypad->CommonEdit->setText(QLatin1String(c.Typed));
                Press(keypad->btApply);
            }
            return d.result();
        });
        (dialog.*c.Row)();
        SetModalRunHandler({});
        EXPECT_EQ(title, Translate(QLatin1String(c.Title)));
        EXPECT_DOUBLE_EQ((view.*c.Read)(), c.Stored);
    }
    EXPECT_EQ(dialog.pnVelocityValue->Caption(), QLatin1String(" 1"));
    EXPECT_TRUE(dialog.pnFrequencyValue->Caption().startsWith(QLatin1String(" 250 ")));
    Picture(dialog, "CableLossDialog.png");
}

TEST_F(CableLossDialog, TimeDomainKeyOpensItAndEveryKeyClosesWithOk)
{
    TTimeDomainFrm page(Form);
    const int keys[] = {Qt::Key_Return, Qt::Key_Escape, Qt::Key_Cancel, 0};
    for (int key : keys) {
        SCOPED_TRACE(key);
        int result = -1;
        QString opened;
        SetModalRunHandler([&](QDialog &d) {
            opened = QString::fromLatin1(d.metaObject()->className());
            auto *dialog = qobject_cast<TCableLossFrm *>(&d);
            if (!dialog)
                return 2;
            if (key)
                PressKey(dialog, key);
            else
                Press(dialog->btOk);
            result = d.result();
            return result;
        });
        page.btCableCorrectionMouseDown();
        SetModalRunHandler({});
        EXPECT_EQ(opened, QLatin1String("TCableLossFrm"));
        EXPECT_EQ(result, 1);
    }
}
