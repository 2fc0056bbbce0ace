// The measured steps' cells through a report file: saved by the form,
// reopened through the form, they give the same grids, protocol and
// verdicts.

#include "ChannelNoiseStep.h"
#include "DialogSeams.h"
#include "FactoryStepFixture.h"
#include "FactoryTestT20Unit.h"
#include "FactoryTestT25Unit.h"
#include "FactoryTestT50Unit.h"
#include "FactoryTestT55Unit.h"
#include "FactoryTestT70Unit.h"
#include "FactoryTestTD25Unit.h"
#include "FlatnessStep.h"
#include "SettlingStep.h"

#include <QDialog>
#include <QFileInfo>

namespace
{

using TMeasuredReportTest = TFactoryStepTest;

// Returns the first step whose dynamic type matches, or null if the form has none; the form keeps
// ownership, so the pointer must not be deleted.
template <class Step> Step *StepOf(TFactoryTestForm &form)
{
    for (const auto &step : form.Steps())
        if (auto *s = dynamic_cast<Step *>(step.get()))
            return s;
    return nullptr;
}

// Flattens the grid row by row, so cell (c, r) lands at index r * ColCount + c: with 3 columns,
// column 1 of row 2 is entry 2 * 3 + 1 = 7.
std::vector<QString> GridTexts(const TTableGrid &grid)
{
    std::vector<QString> texts;
    for (int r = 0; r < grid.RowCount(); ++r)
        for (int c = 0; c < grid.ColCount(); ++c)
            texts.push_back(grid.Cells(c, r));
    return texts;
}

} // namespace

// Fills the measured cells, evaluates and snapshots the grids as text, then saves, clears and
// reopens, so that whatever matches afterwards came back through the file.
TEST_F(TMeasuredReportTest, ReopenedReportGivesTheSameSteps)
{
    // Answers every modal dialog with 1, so that none waits for a user.
    SetModalRunHandler([](QDialog &) { return 1; });
    const std::vector<TFactoryTestForm *> forms = {FactoryTestT20, FactoryTestT25, FactoryTestTD25,
                                                   FactoryTestT50, FactoryTestT55, FactoryTestT70};
    for (TFactoryTestForm *f : forms) {
        TFactoryTestForm &form = *f;
        SCOPED_TRACE(form.objectName().toStdString());
        auto *flatness = StepOf<TFlatnessStep>(form);
        auto *noise = StepOf<TChannelNoiseStep>(form);
        auto *settling = StepOf<TSettlingStep>(form);
        // The pointers are dereferenced from here on, so a form lacking one of the steps ends the
        // test.
        ASSERT_TRUE(flatness && noise && settling);
        form.ClearReport();
        form.FSerial = QStringLiteral("00001234");
        form.FReportFileName =
            Home + QStringLiteral("PerformanceTest/") + form.objectName() + QStringLiteral(".fct");

        // Every measured cell of steps 3, 4 and 6 holds a value (one of
        // them with a decimal comma, as older reports have).
        const int m3 = flatness->MeasuredColumn();
        for (int r = 0; r < flatness->gr31->RowCount(); ++r)
            flatness->gr31->SetCells(m3, r, QStringLiteral("3.5"));
        for (int r = 0; r < flatness->gr32->RowCount(); ++r)
            flatness->gr32->SetCells(3, r, QStringLiteral("-20"));
        const int m4 = noise->Design().MeasuredColumn;
        for (int r = 0; r < noise->gr4->RowCount(); ++r)
            noise->gr4->SetCells(m4, r, r == 0 ? QStringLiteral("0,0005") : QStringLiteral("0.02"));
        // One value for each of rows 0 to 7, the same in every column; column 0 is left alone.
        const char *const scatter[8] = {"0.05",  "0.05",  "0.011", "0.011",
                                        "0.011", "0.011", "0.011", "0.01"};
        for (TTableGrid *grid : {settling->gr61, settling->gr62})
            for (int c = 1; c < grid->ColCount(); ++c)
                for (int r = 0; r < 8; ++r)
                    grid->SetCells(c, r, QLatin1String(scatter[r]));
        // Must precede the snapshot: the protocol is compared too, and nothing here fills it by
        // hand.
        for (const auto &step : form.Steps())
            step->Evaluate();
        const std::vector<TTableGrid *> grids = {flatness->gr31, flatness->gr32, noise->gr4,
                                                 settling->gr61, settling->gr62, form.grProtocol};
        std::vector<std::vector<QString>> before;
        for (const TTableGrid *grid : grids)
            before.push_back(GridTexts(*grid));
        // StepVerdict counts from 0, so 5 is step 6. A verdict here shows that the comparison
        // below is not merely between blanks.
        EXPECT_FALSE(form.StepVerdict(5).isEmpty());

        ASSERT_TRUE(form.SaveReport(false));
        ASSERT_TRUE(QFileInfo::exists(form.FReportFileName));
        // Copied first, so that reopening does not depend on what ClearReport does to the form's
        // file name.
        const QString path = form.FReportFileName;
        form.ClearReport();
        // Step 4's verdict is gone, so the old results cannot pass for reloaded ones.
        EXPECT_EQ(form.StepVerdict(3), QString());
        form.OpenReport(path);
        for (std::size_t g = 0; g < grids.size(); ++g)
            EXPECT_EQ(GridTexts(*grids[g]), before[g]) << grids[g]->objectName().toStdString();
    }
    // The handler outlasts this test unless it is reset.
    SetModalRunHandler({});
}
