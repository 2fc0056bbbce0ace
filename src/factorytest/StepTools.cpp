#include "StepTools.h"

#include "Main.h"
#include "MeasureList.h"
#include "RangeViewFrame.h"
#include "ScannerDM.h"
#include "ScannerUnit.h"

namespace StepTools
{

TScanner &Scan()
{
    return *ScannerModule->Scanner;
}

TRange *ActiveRange()
{
    return MainFrm ? MainFrm->GetActiveRange() : nullptr;
}

TMeasureList *ActiveTraces()
{
    return MainFrm && MainFrm->GetActiveView() ? MainFrm->GetActiveView()->MeasureList : nullptr;
}

TMeasurement *ActiveTrace(int index)
{
    TMeasureList *list = ActiveTraces();
    return list && index >= 0 && index < list->Count() ? list->GetItem(index) : nullptr;
}

void MarkLines(TTableGrid &grid, const std::vector<int> &rows)
{
    for (int c = 0; c < grid.ColCount(); ++c) {
        TTableColumn *column = grid.Columns(c);
        while (column->Format.size() < grid.RowCount())
            column->Format.append(QString());
        for (int r : rows)
            if (r < grid.RowCount())
                column->Format[r] = QStringLiteral("_");
    }
}

void SetupGrid(TTableGrid &grid, const std::vector<const char *> &titles,
               const std::vector<int> &widths, int rows)
{
    grid.SetColCount(int(titles.size()));
    grid.SetRowCount(rows);
    grid.SetDefRowHeight(20);
    grid.SetHeaderLine(2);
    grid.SetReadOnly(true);
    grid.SetEnabled(false);
    for (int c = 0; c < int(titles.size()); ++c) {
        TTableColumn *column = grid.Columns(c);
        column->SetTitle(U(titles[c]));
        column->SetWidth(widths[c]);
        column->HorzAlign = haCenter;
        column->ReadOnly = true;
    }
}

int TotalWidth(const std::vector<int> &widths)
{
    int sum = 2;
    for (int w : widths)
        sum += w;
    return sum;
}

} // namespace StepTools
