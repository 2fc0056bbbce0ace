/*
 * Fills a read-only table with what the calibration module reports. UpdateValues reads the module
 * through ECal, collects label and value pairs in a list and then copies the list into the grid,
 * so the number of rows follows the number of ports. ArrangeControls sizes the window from the
 * grid's row count and therefore depends on the table being filled first. Without a module the
 * table still appears, with cleared header values and two ports.
 */
#include "CharInfoUnit.h"

#include "EcalModels.h"
#include "Ecalunit.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "PageRows.h"
#include "Panel.h"
#include "PickListBase.h"
#include "UnitsDM.h"
#include "emiSGrid.h"

#include <QFontMetrics>
#include <utility>
#include <vector>

namespace
{

int PortCount()
{
    // Two ports are assumed for a missing module and for a model with any port count other than 4.
    return ECal && ModelPortCount(ECal->ModelCode()) == 4 ? 4 : 2;
}

QString Celsius(double value)
{
    return QString::number(value, 'f', 1) + QStringLiteral(" \u00B0C");
}

QString Hz(double value)
{
    // Without the units object the plain number is shown, with no unit.
    return Units ? TUnits::FormatValue(0, Units->FrequencyUnits, value) : QString::number(value);
}

// A connector type the table does not know (a damaged header) shows as an
// empty cell, like a port without connector.
QString Connector(int type)
{
    return type >= 0 && type <= 12 ? ConnectorName(type) : QString();
}

const char *const PortLetters[] = {"A", "B", "C", "D"};

} // namespace

TCharInfoFrm::TCharInfoFrm(QWidget *owner) : TBaseForm(owner)
{
    btOk = MakePageButton(this, QStringLiteral("btOk"), [this] { btOkMouseDown(); });
    sgList = new TEmiStringGrid(this);
    sgList->setObjectName(QStringLiteral("sgList"));
    sgList->SetColCount(2);
    sgList->SetFixedRows(0);
    sgList->SetFixedCols(0);
    sgList->SetRowSelect(true);
    SetUpListGrid(sgList);

    // The order matters: ArrangeControls takes the window height from the row count set here.
    UpdateValues();
    ArrangeControls();
}

void TCharInfoFrm::UpdateValues()
{
    TopPanel->SetCaption(Translate(QStringLiteral("Characterization Info")));
    btOk->SetCaption(Translate(QStringLiteral("Ok")));
    const int ports = PortCount();
    // Rows are gathered first because the grid needs its row count before the cells are written.
    // Two ports give 10 + 2 * 2 + 3 = 17 rows, four ports give 21.
    std::vector<std::pair<QString, QString>> rows;
    // The grid draws its texts as they stand: a label key's doubled
    // ampersand shows as one; the module's own texts stay untouched.
    auto add = [&rows](const QString &label, const QString &value) {
        rows.emplace_back(Translate(label).replace(QLatin1String("&&"), QLatin1String("&")), value);
    };
    TCharacterizationHeader header;
    // Cleared up front so that the rows below have defined values when there is no module.
    ClearCharacterizationHeader(header);
    QString model, serial;
    double temperature = 0;
    bool thermal = false;
    int set = 0;
    if (ECal) {
        // A failed read may have filled part of the header, so it is cleared again rather than
        // shown half valid.
        if (!ECal->ReadCharacterizationHeader(header))
            ClearCharacterizationHeader(header);
        model = ECal->GetModelName();
        serial = ECal->GetSerialNumber();
        // A failed measurement shows as 0.0 °C.
        if (!ECal->GetTemperature(temperature))
            temperature = 0;
        // The block's contents are not used here; the success of the read alone decides between
        // "Ok" and "None" in the thermal compensation row.
        TInfoBlock info;
        thermal = ECal->ReadModuleInfo(info);
        set = ECal->Characterization();
    }
    add(QStringLiteral("QKM Type"), model);
    add(QStringLiteral("Serial Number"), serial);
    add(QStringLiteral("Current Temperature"), Celsius(temperature));
    add(QStringLiteral("Termal Compens. Data"), Translate(QLatin1String(thermal ? "Ok" : "None")));
    add(QStringLiteral("Characterization"), TECal::GetCharacterizationTitle(set));
    add(QStringLiteral("Data && Time"), header.Date + QLatin1Char(' ') + header.Time);
    add(QStringLiteral("Frequency Start"), Hz(CharStartFrequency(header)));
    // The stop frequency depends on the model and the selected set as well as on the header; model
    // code 0 stands in when no module exists.
    add(QStringLiteral("Frequency Stop"),
        Hz(GetStopFrequency(header, ECal ? ECal->ModelCode() : 0, set)));
    add(QStringLiteral("Points"), QString::number(header.Points));
    add(QStringLiteral("Charact. Temperature"), Celsius(header.Temperature));
    // Connectors of all ports come first, then all adapters, so a port's two entries are not
    // adjacent.
    for (int p = 0; p < ports; ++p)
        add(QStringLiteral("Port %1 Connector").arg(QLatin1String(PortLetters[p])),
            Connector(header.Connector[std::size_t(p)]));
    for (int p = 0; p < ports; ++p)
        add(QStringLiteral("Port %1 Adapter").arg(QLatin1String(PortLetters[p])),
            header.Adapter[std::size_t(p)]);
    add(QStringLiteral("Analyzer"), header.Analyzer);
    add(QStringLiteral("Location"), header.Location);
    add(QStringLiteral("Operator"), header.Operator);

    sgList->SetRowCount(int(rows.size()));
    for (int i = 0; i < int(rows.size()); ++i) {
        sgList->SetCell(0, i, rows[std::size_t(i)].first);
        sgList->SetCell(1, i, rows[std::size_t(i)].second);
    }
    TBaseForm::UpdateValues();
}

void TCharInfoFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    const int m = PageGap();
    const int h = PageButtonHeight();
    const QFontMetrics metrics(CanvasFont.ToQFont());
    // Two pixels more than the font height, so the rows grow with the font.
    const int r = metrics.height() + 2;
    const int w = TextWidth(QString(20, QLatin1Char('H')));
    const int n = sgList->RowCount();
    const int width = 2 * m + 2 * w;
    // The height is the caption and the button (2 * h), n grid rows and four gaps: above the
    // caption, on either side of the grid and below the button.
    resize(width, 2 * h + 4 * m + n * r);
    TopPanel->setGeometry(m, m, width - 2 * m, h);
    sgList->setGeometry(m, 2 * m + h, width - 2 * m, n * r);
    sgList->SetDefaultRowHeight(r);
    for (int i = 0; i < n; ++i)
        sgList->SetRowHeight(i, r);
    // Both columns get half the grid, which is exactly w, the width of twenty capital H.
    sgList->SetColWidth(0, (width - 2 * m) / 2);
    sgList->SetColWidth(1, (width - 2 * m) / 2);
    btOk->setGeometry(m, 3 * m + h + n * r, width - 2 * m, h);
}

void TCharInfoFrm::btOkMouseDown()
{
    CloseDialog(2);
}

void TCharInfoFrm::FormKeyDown(int &key, TShiftState)
{
    // Cancel, Return and Escape all act as Ok, since the page changes nothing that could be
    // discarded.
    if (key == vkCancel || key == vkReturn || key == vkEscape) {
        key = 0;
        btOkMouseDown();
    }
}
