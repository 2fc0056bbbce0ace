/*
 * Builds the test dialog of one model from its design table: a protocol page, one tab per step and
 * a status bar. The steps plug in as objects that the form saves, loads and clears in turn; they
 * write results and verdicts back into the protocol through the form. Opening or creating a report
 * checks first, prepares the grids, runs the dialog and saves when it closes. A measurement
 * brackets itself with StartTest() and StopTest(), between which the one-second timer calls the
 * step's tick handler and FBusy keeps a tab change from presetting the main form.
 */
#include "FactoryTestForm.h"

#include "AttenuatorStep.h"
#include "ChannelNoiseStep.h"
#include "ConnectorSizeStep.h"
#include "DeviceDM.h"
#include "DialogSeams.h"
#include "DriftStep.h"
#include "FastIni.h"
#include "FileReplace.h"
#include "FlatnessStep.h"
#include "HomeFolder.h"
#include "Main.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "MechanicalStep.h"
#include "Numbers.h"
#include "OutputPowerStep.h"
#include "RangeViewFrame.h"
#include "ScannerDM.h"
#include "ScannerUnit.h"
#include "SettingsWriters.h"
#include "SettlingStep.h"
#include "SpurStep.h"
#include "StandbyStep.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>
#include <cmath>
#include <exception>

const QString VerdictPass = QStringLiteral("Соответств.");
const QString VerdictFail = QStringLiteral("Не соотв.");

std::function<QDate()> TFactoryTestForm::Today = [] { return QDate::currentDate(); };

namespace
{

constexpr int RowHeight = 20;
constexpr int PanelMargin = 10;
constexpr int GridTop = 90;
constexpr int ButtonColumnWidth = 90;
constexpr int FormWidth = 800;
constexpr int FormHeight = 740;
const int ColumnWidths[5] = {300, 60, 120, 80, 80};
const char *const ColumnTitles[5] = {"Наименование операции", "Номер;пункта;методики",
                                     "Данные;методики", "Данные;испытаний", "Заключение"};

QString U(const char *text)
{
    return QString::fromUtf8(text);
}

TMessageAnswer ShowBox(const QString &text, const QString &caption, TMessageButtons buttons,
                       TMessageIcon icon)
{
    TMessageBoxRequest request;
    request.Text = text;
    request.Caption = caption;
    request.Buttons = buttons;
    request.Icon = icon;
    return ShowMessageBox(request);
}

QLabel *MakeLabel(QWidget *parent, const char *name, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

QPushButton *MakeButton(QWidget *parent, const QString &name, const QString &caption,
                        std::function<void()> onClick)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(name);
    // Qt makes dialog buttons auto-default, so Enter pressed in an edit field could otherwise
    // trigger this one.
    button->setAutoDefault(false);
    QObject::connect(button, &QPushButton::clicked, button, [onClick] {
        // Nothing may leave a click handler: report it like every other
        // entry from the event loop.
        try {
            onClick();
        } catch (const std::exception &e) {
            ShowBox(QString::fromUtf8(e.what()), QStringLiteral("Ошибка"), mbOk, miError);
        }
    });
    return button;
}

// Places the grid and makes it just tall enough for its header and rows.
QString TabCaption(int designNumber, int position)
{
    // Design numbers up to 9 are the step numbers; after the shared tab of 10 and 11 position
    // counts from 0, so the first two later tabs read 12 and 13.
    if (designNumber <= 9)
        return QString::number(designNumber);
    if (designNumber == 10)
        return QStringLiteral("10 - 11");
    // The tabs after "10 - 11" follow the protocol numbering, whatever
    // their design numbers.
    return QString::number(12 + position);
}

} // namespace

// Step 0 marks a continuation row, which shows no number in the protocol. Row order matters
// throughout these lists, because StepRow addresses the finished protocol by row index.
std::vector<TProtocolRow> ProtocolOpeningRows()
{
    return {
        {"Внешний осмотр", 1, ""},
        {"Проверка основного присоединительного размера", 2, "5,28 + 0,02"},
        {"соединителя", 0, ""},
        {"Неравномерность АЧХ :", 3, "Не более"},
    };
}

std::vector<TProtocolRow> SettlingAndMechanicsRows(const char *settling, const char *connector,
                                                   const char *body, const char *connectorRow)
{
    return {
        {"Время установления синтезаторов", 6, "Не более"},
        {"", 0, settling},
        {"Тест игл", 7, "Не более"},
        {"", 0, "3"},
        {"Проверка устойчивости разъема к", 8, "Не более"},
        {connectorRow, 0, connector},
        {"Проверка устойчивости корпуса к", 9, "Не более"},
        {"механическому воздействию", 0, body},
    };
}

std::vector<TProtocolRow> IfChannelRows(int step)
{
    return {
        {"Проверка ПЧ каналов", step, ""},
        {"Канал A", 0, ""},
        {"Канал R", 0, ""},
    };
}

std::vector<TProtocolRow> JoinRows(std::initializer_list<std::vector<TProtocolRow>> parts)
{
    std::vector<TProtocolRow> rows;
    for (const std::vector<TProtocolRow> &part : parts)
        rows.insert(rows.end(), part.begin(), part.end());
    return rows;
}

void FitGridHeight(TTableGrid &grid, int left, int top, int width)
{
    // The grid is first made far taller than needed, so that the last row gets its full place in
    // the layout; its bottom edge plus 2 is then the final height. There must be at least one row,
    // and titles, column widths and row heights must be set before.
    grid.setGeometry(left, top, width, 4000);
    grid.UpdateLayout();
    const int height = grid.CellRectOf(0, grid.RowCount() - 1).Bottom + 2;
    grid.setGeometry(left, top, width, height);
}

TFactoryTestForm::TFactoryTestForm(const TFactoryTestDesign &design, QWidget *parent)
    : QDialog(parent), FDesign(design)
{
    setObjectName(ClassName());
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
    setFixedSize(FormWidth, FormHeight);
    // Drops the leading T of the class name: TFactoryTestT20 is titled FactoryTestT20.
    setWindowTitle(U(FDesign.ClassName).mid(1));

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setGeometry(0, 0, FormWidth, FormHeight - 22);
    BuildProtocolPage();
    BuildStepTabs();
    BuildStep2();
    BuildStatusBar();
    // Connected only after the tabs are added: Qt emits currentChanged for the first page already,
    // which would run the handler on a half-built form.
    connect(PageControl1, &QTabWidget::currentChanged, this,
            [this](int index) { CurrentTabChanged(index); });

    AnyTimer = new QTimer(this);
    AnyTimer->setInterval(1000);
    connect(AnyTimer, &QTimer::timeout, this, [this] { AnyTimerTimer(); });

    // The steps put their widgets on the pages built above, so they come after them. Their order
    // here is the order of saving, loading and clearing.
    AddStep(std::make_unique<TConnectorSizeStep>(*this));
    AddFlatnessStep(*this);
    AddChannelNoiseStep(*this);
    AddDriftStep(*this);
    AddSettlingStep(*this);
    AddSpurStep(*this);
    AddMechanicalSteps(*this);
    AddOutputPowerStep(*this);
    AddAttenuatorStep(*this);
    AddStandbyAndIfSteps(*this);

    ClearTestTime();
    ShowTestInfo(QString());
    ShowProgress(-1);
}

TFactoryTestForm::~TFactoryTestForm() = default;

void TFactoryTestForm::BuildProtocolPage()
{
    tsProtocol = new QWidget;
    tsProtocol->setObjectName(QStringLiteral("tsProtocol"));
    PageControl1->addTab(tsProtocol, QStringLiteral("Главная"));
    sbProtocol = new QScrollArea(tsProtocol);
    sbProtocol->setObjectName(QStringLiteral("sbProtocol"));
    sbProtocol->setGeometry(0, 0, FormWidth - 4, FormHeight - 50);
    auto *content = new QWidget;
    sbProtocol->setWidget(content);

    // The panel is what gets printed; the buttons are its siblings in the scrolled content, so
    // they stay off the paper.
    pnProtocol = new QWidget(content);
    pnProtocol->setObjectName(QStringLiteral("pnProtocol"));
    pnProtocol->setAutoFillBackground(true);
    // Fixed black on white keeps the printed image independent of the desktop's colour theme.
    QPalette white = pnProtocol->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    white.setColor(QPalette::Base, Qt::white);
    white.setColor(QPalette::Text, Qt::black);
    pnProtocol->setPalette(white);

    lbHeader1 = MakeLabel(pnProtocol, "lbHeader1",
                          U("Протокол испытаний векторного рефлектометра \"") +
                              U(FDesign.Designation) + QLatin1Char('"'));
    QFont bold = lbHeader1->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 2);
    lbHeader1->setFont(bold);
    lbHeader2 = MakeLabel(pnProtocol, "lbHeader2", U("Серийный номер прибора: "));
    lbHeader3 = MakeLabel(pnProtocol, "lbHeader3", U("Дата испытаний: "));
    lbSerial = MakeLabel(pnProtocol, "lbSerial", QStringLiteral("00000000"));
    edDate = new QLineEdit(U(FDesign.DesignDate), pnProtocol);
    edDate->setObjectName(QStringLiteral("edDate"));
    edDate->setFrame(false);

    grProtocol = new TTableGrid(pnProtocol);
    grProtocol->setObjectName(QStringLiteral("grProtocol"));
    grProtocol->SetColCount(5);
    grProtocol->SetHeaderLine(3);
    grProtocol->SetDefRowHeight(RowHeight);
    grProtocol->SetRowCount(int(FDesign.Rows.size()));
    grProtocol->SetReadOnly(true);
    grProtocol->SetColor(0xFFFFFF);
    grProtocol->SetHeaderColor(0xFFFFFF);
    // With a first column of 300 this adds up to 2 + 300 + 60 + 120 + 80 + 80 = 642, the panel
    // becomes 662 wide and the buttons start at 668.
    int gridWidth = 2;
    for (int c = 0; c < 5; ++c) {
        TTableColumn *column = grProtocol->Columns(c);
        column->SetTitle(U(ColumnTitles[c]));
        const int width = c == 0 ? FDesign.FirstColumnWidth : ColumnWidths[c];
        column->SetWidth(width);
        column->ReadOnly = true;
        if (c > 0)
            column->HorzAlign = haCenter;
        gridWidth += width;
    }
    for (int r = 0; r < int(FDesign.Rows.size()); ++r) {
        const TProtocolRow &row = FDesign.Rows[std::size_t(r)];
        grProtocol->SetCells(0, r, U(row.Operation));
        grProtocol->SetCells(1, r, row.Step > 0 ? QString::number(row.Step) : QString());
        grProtocol->SetCells(2, r, U(row.Required));
    }
    // Each step is closed by a line along the bottom of its last row.
    for (int s = 0; s < StepCount(); ++s) {
        // The last row of a step is the one before the next step's first. With steps starting at
        // rows 0, 1 and 3, the lines go under rows 0 and 2; the final step ends with the grid.
        const int last = (s + 1 < StepCount() ? StepRowOf(s + 1) : grProtocol->RowCount()) - 1;
        for (int c = 0; c < 5; ++c) {
            TTableColumn *column = grProtocol->Columns(c);
            while (column->Format.size() <= last)
                column->Format.append(QString());
            column->Format[last] = QStringLiteral("_");
        }
    }
    FitGridHeight(*grProtocol, PanelMargin, GridTop, gridWidth);
    const int gridHeight = grProtocol->height();
    grProtocol->SetEnabled(false);

    const int panelWidth = gridWidth + 2 * PanelMargin;
    lbHeader1->setGeometry(0, 12, panelWidth, 22);
    lbHeader1->setAlignment(Qt::AlignCenter);
    lbHeader2->setGeometry(PanelMargin, 44, 190, 18);
    lbSerial->setGeometry(PanelMargin + 190, 44, 120, 18);
    lbHeader3->setGeometry(PanelMargin, 64, 190, 18);
    edDate->setGeometry(PanelMargin + 190, 64, 120, 18);
    pnProtocol->setGeometry(0, 0, panelWidth, GridTop + gridHeight + PanelMargin);

    const int buttonLeft = panelWidth + 6;
    btClose =
        MakeButton(content, QStringLiteral("btClose"), U("Закрыть"), [this] { btCloseClick(); });
    btClose->setGeometry(buttonLeft, 12, ButtonColumnWidth, 28);
    btPrint =
        MakeButton(content, QStringLiteral("btPrint"), U("Печать"), [this] { btPrintClick(); });
    btPrint->setGeometry(buttonLeft, 46, ButtonColumnWidth, 28);
    // One button per step beside its rows; bt10 also covers step 11, and
    // the buttons after it follow the protocol steps from 12 on.
    for (std::size_t k = 0; k < FDesign.Buttons.size(); ++k) {
        // Turns the button's position into zero-based steps: k = 9 covers steps 9 and 10, that is
        // protocol steps 10 and 11, and k = 10 goes on with step 11, protocol step 12.
        const int number = FDesign.Buttons[k];
        const int firstStep = k < 10 ? int(k) : int(k) + 1;
        const int lastStep = k == 9 ? 10 : firstStep;
        if (lastStep >= StepCount())
            continue;
        const int top = StepRowOf(firstStep);
        const int bottom =
            lastStep + 1 < StepCount() ? StepRowOf(lastStep + 1) : grProtocol->RowCount();
        const TRect r1 = grProtocol->CellRectOf(0, top);
        const TRect r2 = grProtocol->CellRectOf(0, bottom - 1);
        auto *button =
            MakeButton(content, QStringLiteral("bt%1").arg(number), U("Выполнить"), [this, number] {
                // Step 1 is judged by eye, so its button sets the verdict directly instead of
                // opening a tab.
                if (number == 1)
                    bt1Click();
                else
                    btStepClick(number);
            });
        // bt1Click() reads its step back from this property.
        button->setProperty("Tag", firstStep);
        // Cell rectangles are relative to the grid, which stands at GridTop in a panel placed at
        // the top of the content; the button spans its step's rows.
        button->setGeometry(buttonLeft, GridTop + r1.Top, ButtonColumnWidth, r2.Bottom - r1.Top);
        FStepButtons.emplace_back(number, button);
    }
    content->resize(buttonLeft + ButtonColumnWidth + 6, pnProtocol->height());
}

void TFactoryTestForm::BuildStepTabs()
{
    int afterTen = 0;
    for (int number : FDesign.Tabs) {
        auto *tab = new QWidget;
        tab->setObjectName(QStringLiteral("ts%1").arg(number));
        PageControl1->addTab(tab, TabCaption(number, number > 10 ? afterTen++ : 0));
        auto *box = new QScrollArea(tab);
        box->setObjectName(QStringLiteral("sb%1").arg(number));
        box->setGeometry(0, 0, FormWidth - 4, FormHeight - 50);
        auto *page = new QWidget;
        page->resize(FormWidth - 30, FormHeight - 60);
        box->setWidget(page);
        auto *main = MakeButton(page, QStringLiteral("bt%1_Main").arg(number), U("На Главную"),
                                [this] { btMainClick(); });
        main->setGeometry(FormWidth - 150, 10, 110, 28);
        // Two lookups by design number: the tab is what gets selected, the page inside its scroll
        // area is what the steps put their widgets on.
        FStepTabs.emplace_back(number, tab);
        FStepPages.emplace_back(number, page);
    }
}

void TFactoryTestForm::BuildStep2()
{
    // Tabs must contain 2 for every model, because step 2 is built without asking whether the page
    // exists.
    QWidget *page = StepPage(2);
    lb2 = MakeLabel(page, "lb2", U("2. Определение основного присоединительного размера"));
    lb2->setGeometry(10, 14, 600, 20);
    gr2 = new TTableGrid(page);
    gr2->setObjectName(QStringLiteral("gr2"));
    gr2->SetColCount(4);
    gr2->SetRowCount(1);
    gr2->SetDefRowHeight(30);
    gr2->SetHeaderLine(2);
    const char *const titles[4] = {"Порт", "Данные;испытаний, мм", "Номинал, мм", "Отклонение, мм"};
    for (int c = 0; c < 4; ++c) {
        TTableColumn *column = gr2->Columns(c);
        column->SetTitle(U(titles[c]));
        column->SetWidth(c == 0 ? 60 : 130);
        column->HorzAlign = haCenter;
        column->ReadOnly = c != 1;
    }
    gr2->SetCells(0, 0, QStringLiteral("1"));
    gr2->SetCells(2, 0, QStringLiteral("5,28"));
    FitGridHeight(*gr2, 10, 50, 60 + 3 * 130 + 2);
    // The handler runs before a paste or delete stores its text: the text
    // goes in first, so the evaluation sees what the operator committed.
    gr2->OnCellAssignment = [this](QObject *, int col, int row, QString &text) {
        gr2->SetCells(col, row, text);
        gr2CellAssignment();
    };
}

void TFactoryTestForm::BuildStatusBar()
{
    const int widths[3] = {170, 130, 150};
    int left = 0;
    for (int i = 0; i < 3; ++i) {
        FStatus[i] = new QLabel(this);
        FStatus[i]->setObjectName(QStringLiteral("StatusBar1_%1").arg(i));
        FStatus[i]->setFrameShape(QFrame::Panel);
        FStatus[i]->setFrameShadow(QFrame::Sunken);
        const int width = i == 2 ? FormWidth - left : widths[i];
        FStatus[i]->setGeometry(left, FormHeight - 21, width, 21);
        left += widths[i];
    }
}

// Null when the model has no such button. StepTab() and StepPage() answer the same way, and
// callers such as btStepClick() rely on it.
QPushButton *TFactoryTestForm::StepButton(int designNumber) const
{
    for (const auto &[number, button] : FStepButtons)
        if (number == designNumber)
            return button;
    return nullptr;
}

QWidget *TFactoryTestForm::StepTab(int designNumber) const
{
    for (const auto &[number, tab] : FStepTabs)
        if (number == designNumber)
            return tab;
    return nullptr;
}

QWidget *TFactoryTestForm::StepPage(int designNumber) const
{
    for (const auto &[number, page] : FStepPages)
        if (number == designNumber)
            return page;
    return nullptr;
}

QString TFactoryTestForm::StatusText(int panel) const
{
    return panel >= 0 && panel < 3 ? FStatus[panel]->text() : QString();
}

int TFactoryTestForm::StepRowOf(int step) const
{
    // The step counts from zero and is not range-checked: 1 stands for protocol step 2 and gives
    // its first row, where SetStepResult() and SetStepVerdict() write.
    return FDesign.StepRow[std::size_t(step)];
}

void TFactoryTestForm::AddStep(std::unique_ptr<TFactoryStep> step)
{
    FSteps.push_back(std::move(step));
}

// ---- messages ----

void TFactoryTestForm::ShowError(const QString &text)
{
    ShowBox(text, QStringLiteral("Ошибка"), mbOk, miError);
}

bool TFactoryTestForm::Ask(const QString &text)
{
    return ShowBox(text, QStringLiteral("Предупреждение"), mbOkCancel, miWarning) == idOk;
}

// ---- entry points ----

void TFactoryTestForm::CreateReport()
{
    const std::uint32_t serial = ScannerModule->Scanner->SerialNumber;
    if (serial == 0) {
        ShowError(U("Прибору не присвоен серийный номер"));
        return;
    }
    // Padded with zeros to eight digits: serial 123 becomes 00000123, in the header and in the
    // file name.
    const QString serialText = QString::asprintf("%08lu", static_cast<unsigned long>(serial));
    const QString fileName = MakePerformanceTestFileName(
        PlainFileName(Device->GetModelName() + QLatin1Char('_') + serialText), false);
    if (QFileInfo::exists(fileName) && !Ask(U("Файл отчета уже существует. Продолжить?")))
        return;
    // The form's state changes only after the last question, so a refusal leaves it as it was.
    FSerial = serialText;
    FReportFileName = fileName;
    lbSerial->setText(FSerial);
    edDate->setText(Today().toString(QStringLiteral("dd.MM.yyyy")));
    ClearReport();
    ShowProtocolPage();
    // Returns when the dialog has closed; done() has by then ended a running step, so the grids
    // are final when they are saved.
    RunForm();
    // The operator agreed to replace the old report: an empty new one
    // leaves none.
    if (!SaveReport(true))
        ShowError(U("Отчет не сохранен: ") + FReportFileName);
}

void TFactoryTestForm::OpenReport(const QString &fileName)
{
    const QString path = MakePerformanceTestFileName(fileName, false);
    std::unique_ptr<TFastIni> ini;
    try {
        ini = std::make_unique<TFastIni>(path);
    } catch (const std::exception &e) {
        ShowError(QString::fromUtf8(e.what()));
        return;
    }
    // Everything is checked before the form's grids change.
    if (FDesign.DeviceMark &&
        !ini->ReadString(QStringLiteral("Device"), QStringLiteral("T70"), QString())
             .contains(QLatin1String("T70"))) {
        ShowError(U("Файл не является отчетом T70"));
        return;
    }
    const QString serialText =
        ini->ReadString(QStringLiteral("Report"), QStringLiteral("S/N"), QStringLiteral("0000000"));
    int reportSerial = 0;
    if (!TryParseInt32(serialText.trimmed(), reportSerial)) {
        ShowError(U("Неверный серийный номер в отчете"));
        return;
    }
    FReportFileName = path;
    // The old report is emptied first, so that nothing of it shows through where the new one has
    // no entry.
    ClearReport();
    LoadReport(*ini);
    const std::uint32_t serial = ScannerModule->Scanner->SerialNumber;
    // Serial 0 means none assigned and skips the comparison. Both sides are compared as 64-bit
    // values, so that an unsigned serial such as 4294967295 does not match -1.
    if (serial != 0 && static_cast<std::int64_t>(serial) != reportSerial &&
        !Ask(U("Серийный номер прибора не соответствует отчету. Продолжить?")))
        return;
    ShowProtocolPage();
    RunForm();
    // What was opened is never deleted, even when the operator emptied it.
    if (!SaveReport(false))
        ShowError(U("Отчет не сохранен: ") + FReportFileName);
}

void TFactoryTestForm::RunForm()
{
    RunModalDialog(*this);
}

// ---- the report ----

bool TFactoryTestForm::SaveReport(bool deleteWhenEmpty)
{
    const QString path = MakePerformanceTestFileName(FReportFileName, true);
    TFastIni ini{QString()};
    if (FDesign.DeviceMark)
        ini.WriteString(QStringLiteral("Device"), QStringLiteral("T70"), QStringLiteral("T70"));
    ini.WriteString(QStringLiteral("Report"), QStringLiteral("S/N"), FSerial);
    ini.WriteString(QStringLiteral("Report"), QStringLiteral("Date"), edDate->text());
    // Of the protocol itself only the verdict of step 1 is stored, as it has no readings behind
    // it; the other results come from what the steps save themselves.
    bool written =
        SaveGridCells(ini, QStringLiteral("Report"), *grProtocol, 4, StepRowOf(0), 4, StepRowOf(0));
    // Save() stands left of || so that it runs for each step, even when something was already
    // written.
    for (const auto &step : FSteps)
        written = step->Save(ini) || written;
    // Serial and date alone do not count as a report. Leaving an empty one unwritten is no
    // failure, hence true.
    if (!written) {
        if (deleteWhenEmpty)
            QFile::remove(path);
        return true;
    }
    try {
        // The report is rendered in full before the file is touched; an exception from the
        // replacement becomes false, and the caller shows the message.
        ReplaceFile(path, ini.Render());
    } catch (const std::exception &) {
        return false;
    }
    return true;
}

void TFactoryTestForm::LoadReport(const TCustomIniFile &ini)
{
    FSerial =
        ini.ReadString(QStringLiteral("Report"), QStringLiteral("S/N"), QStringLiteral("0000000"));
    lbSerial->setText(FSerial);
    // Without a date in the file, the date field keeps its text.
    edDate->setText(
        ini.ReadString(QStringLiteral("Report"), QStringLiteral("Date"), edDate->text()));
    LoadGridCells(ini, QStringLiteral("Report"), *grProtocol, 4, StepRowOf(0), 4, StepRowOf(0));
    // Steps such as 2 and 5 evaluate inside Load(), which refills their protocol cells.
    for (const auto &step : FSteps)
        step->Load(ini);
}

void TFactoryTestForm::ClearReport()
{
    for (int r = 0; r < grProtocol->RowCount(); ++r) {
        grProtocol->SetCells(3, r, QString());
        grProtocol->SetCells(4, r, QString());
    }
    for (const auto &step : FSteps)
        step->Clear();
}

// ---- grid helpers ----

bool TFactoryTestForm::SaveGridCells(TCustomIniFile &ini, const QString &section,
                                     const TTableGrid &grid, int col1, int row1, int col2, int row2)
{
    // Becomes true once a cell counts as written; the write call comes before || so that the
    // remaining cells are still stored.
    bool written = false;
    for (int c = col1; c <= col2; ++c)
        for (int r = row1; r <= row2; ++r)
            written = WriteStringIfChanged(ini, section,
                                           IndexedName(IndexedName(QStringLiteral("Cell"), c), r),
                                           grid.Cells(c, r), QString()) ||
                      written;
    return written;
}

void TFactoryTestForm::LoadGridCells(const TCustomIniFile &ini, const QString &section,
                                     TTableGrid &grid, int col1, int row1, int col2, int row2)
{
    // A cell missing from the section is set empty rather than left alone.
    for (int c = col1; c <= col2; ++c)
        for (int r = row1; r <= row2; ++r)
            grid.SetCells(c, r,
                          ini.ReadString(section,
                                         IndexedName(IndexedName(QStringLiteral("Cell"), c), r),
                                         QString()));
}

void TFactoryTestForm::ClearGridCells(TTableGrid &grid, int col1, int row1, int col2, int row2)
{
    for (int c = col1; c <= col2; ++c)
        for (int r = row1; r <= row2; ++r)
            grid.SetCells(c, r, QString());
}

int TFactoryTestForm::GridRangeMax(double &value, int col1, int row1, int col2, int row2,
                                   const TTableGrid &grid, bool byMagnitude)
{
    // The result has two bits: 1 says that at least one cell held a number, 2 that none lacked
    // one. So 3 is a full range, 1 a partial one and 0 one without numbers, which leaves value
    // unchanged. Cells 0.01, empty and -0.03 compared by magnitude give value -0.03 and status 1.
    int status = 2;
    bool first = true;
    for (int c = col1; c <= col2; ++c)
        for (int r = row1; r <= row2; ++r) {
            if (!grid.IsNumber(c, r)) {
                status &= ~2;
                continue;
            }
            status |= 1;
            const double x = grid.Values(c, r);
            if (first || (byMagnitude ? std::fabs(x) > std::fabs(value) : x > value))
                value = x;
            first = false;
        }
    return status;
}

QString TFactoryTestForm::RoundedText(double x, double q)
{
    // Rounds to the nearest multiple of q with halves going up: 0.0126 with q = 0.001 gives
    // floor(13.1) = 13, hence 0.013. q must not be zero.
    return FormatFloatGeneral(std::floor(x / q + 0.5) * q);
}

void TFactoryTestForm::SetStepVerdict(int step, bool pass)
{
    grProtocol->SetCells(4, StepRowOf(step), pass ? VerdictPass : VerdictFail);
}

void TFactoryTestForm::ClearStepVerdict(int step)
{
    grProtocol->SetCells(4, StepRowOf(step), QString());
}

void TFactoryTestForm::SetStepResult(int step, const QString &text)
{
    grProtocol->SetCells(3, StepRowOf(step), text);
}

QString TFactoryTestForm::StepVerdict(int step) const
{
    return grProtocol->Cells(4, StepRowOf(step));
}

QString TFactoryTestForm::StepResult(int step) const
{
    return grProtocol->Cells(3, StepRowOf(step));
}

// ---- status bar and timer ----

namespace
{

QString TestTimeText(int seconds)
{
    return QString::asprintf(" Время теста: %02d:%02d:%02d", seconds / 3600, seconds % 3600 / 60,
                             seconds % 60);
}

} // namespace

void TFactoryTestForm::StartTest()
{
    FBusy = true;
    // Every measurement changes the channel: a normalisation made before a
    // mechanical stress no longer holds.
    FStep8Calibrated = false;
    FStep9Calibrated = false;
    FTestSeconds = 0;
    FStepSeconds = 0;
    AnyTimer->start();
}

void TFactoryTestForm::StopTest()
{
    FBusy = false;
    AnyTimer->stop();
    // Dropping both handlers keeps a finished step from being ticked or cancelled later.
    FOnTick = nullptr;
    FOnCancel = nullptr;
    FStatus[0]->setText(TestTimeText(FTestSeconds));
}

void TFactoryTestForm::AnyTimerTimer()
{
    // These count timer ticks, not clock time; while the event loop is blocked, no ticks arrive
    // and the counters fall behind.
    ++FTestSeconds;
    ++FStepSeconds;
    if (FOnTick) {
        // Called through a copy, because the handler may clear or replace FOnTick while it runs,
        // which would destroy the function being executed.
        auto tick = FOnTick;
        tick(*this);
    }
    FStatus[0]->setText(TestTimeText(FTestSeconds));
}

void TFactoryTestForm::ClearTestTime()
{
    FStatus[0]->clear();
}

void TFactoryTestForm::ShowTestInfo(const QString &text)
{
    FStatus[2]->setText(text);
}

void TFactoryTestForm::ShowProgress(int percent)
{
    if (percent < 0)
        FStatus[1]->clear();
    else
        FStatus[1]->setText(QString::asprintf(" Выполнено: %3d%%", percent));
}

void TFactoryTestForm::ShowProtocolPage()
{
    PageControl1->setCurrentWidget(tsProtocol);
}

// ---- the instrument ----

void TFactoryTestForm::SetupTrace(int index, int parameter, int format, double scale,
                                  double reference)
{
    if (!MainFrm || !MainFrm->GetActiveView())
        return;
    TMeasureList *list = MainFrm->GetActiveView()->MeasureList;
    if (!list)
        return;
    // An existing trace is changed in place, an index equal to the count appends one, and a larger
    // index does nothing, so traces have to be set up in ascending order.
    if (index < list->Count()) {
        TMeasurement *trace = list->GetItem(index);
        trace->SetMeasMode(parameter);
        trace->SetFormat(format);
        trace->SetScaleDiv(scale);
        trace->SetRefValue(reference);
    } else if (index == list->Count()) {
        list->AddMeasurement(parameter, format);
        if (list->Count() > index) {
            TMeasurement *trace = list->GetItem(index);
            trace->SetScaleDiv(scale);
            trace->SetRefValue(reference);
        }
    }
}

void TFactoryTestForm::RestoreSweepDone()
{
    TScanner *scanner = ScannerModule->Scanner;
    // The handler goes in before Start(), so that the first sweep's end already reaches the main
    // form. MainFrm is tested at the time of the call, as it may be gone by then.
    scanner->OnAfterSweep = [](void *) {
        if (MainFrm)
            MainFrm->OnSweepDone();
    };
    scanner->Start(0);
}

// ---- showing and hiding ----

void TFactoryTestForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TFactoryTestForm::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    FormHide();
}

void TFactoryTestForm::FormShow()
{
    if (!MainFrm)
        return;
    // The main form is preset here and again in FormHide(), so the test does not begin with the
    // user's settings.
    MainFrm->Preset();
    // Remembered for FormHide(), which moves the main window back.
    FMainFormLeft = MainFrm->x();
    MainFrm->move(0, MainFrm->y());
    int left = MainFrm->width();
    if (FDesign.AtScreenRight) {
        const QScreen *screen = QGuiApplication::primaryScreen();
        // Right-aligned: a screen 1920 wide gives 1920 - 800 = 1120. Otherwise the form stands
        // beside the main window, which was moved to x = 0.
        left = (screen ? screen->geometry().width() : FormWidth) - width();
    }
    move(left, y());
}

void TFactoryTestForm::FormHide()
{
    if (!MainFrm)
        return;
    MainFrm->Preset();
    MainFrm->move(FMainFormLeft, MainFrm->y());
}

void TFactoryTestForm::CurrentTabChanged(int index)
{
    QWidget *tab = PageControl1->widget(index);
    if (!tab || tab == tsProtocol)
        return;
    // Tab 9 opens without tsShow(), so the main form is not preset and the status texts stay.
    if (tab == StepTab(2))
        ts2Show();
    else if (tab != StepTab(9))
        tsShow();
}

void TFactoryTestForm::tsShow()
{
    // During a run a change of tab must not preset the instrument under the measurement.
    if (FBusy)
        return;
    if (MainFrm)
        MainFrm->Preset();
    ShowTestInfo(QString());
    ShowProgress(-1);
    ClearTestTime();
}

void TFactoryTestForm::ts2Show()
{
    // Selects the reading cell and gives it the focus, so the operator can type at once.
    gr2->SetRow(0);
    gr2->SetCol(1);
    gr2->setFocus();
    tsShow();
}

// ---- buttons ----

void TFactoryTestForm::CancelRunningStep()
{
    if (FBusy && FOnCancel) {
        // A copy again: cancelling can reach StopTest(), which empties FOnCancel in mid-call.
        auto cancel = FOnCancel;
        cancel();
    }
}

void TFactoryTestForm::done(int result)
{
    // A running step restores what it changed before the report is saved.
    CancelRunningStep();
    // Qt also leads Esc and the window's close button through here by way of reject(), so they
    // cancel a running step as well.
    QDialog::done(result);
}

void TFactoryTestForm::btCloseClick()
{
    done(QDialog::Accepted);
}

void TFactoryTestForm::bt1Click()
{
    const int step = StepButton(1)->property("Tag").toInt();
    // An empty or failed verdict becomes a pass and a pass becomes a fail; the button cannot
    // return it to empty.
    SetStepVerdict(step, StepVerdict(step) != VerdictPass);
}

void TFactoryTestForm::btStepClick(int designNumber)
{
    if (QWidget *tab = StepTab(designNumber))
        PageControl1->setCurrentWidget(tab);
}

QString TFactoryTestForm::PrintFileName()
{
    return GetHomeDirectory() + QStringLiteral("$$temp.png");
}

void TFactoryTestForm::btPrintClick()
{
    // The whole panel, also what is scrolled out of view.
    const QImage image = pnProtocol->grab().toImage();
    // Encoding into memory first means that a failed encoding leaves the earlier file alone. An
    // exception from ReplaceFile() is reported by the click wrapper in MakeButton().
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return;
    const QString path = PrintFileName();
    ReplaceFile(path, bytes);
    if (MainFrm && MainFrm->OpenDocument)
        MainFrm->OpenDocument(path);
}

// ---- step 2 ----

void TFactoryTestForm::gr2CellAssignment()
{
    EvaluateStep2();
}

void TFactoryTestForm::EvaluateStep2()
{
    // A reading of 5.29 gives 0.01 and passes, 5.31 gives 0.03 and fails, as does 5.27 with -0.01.
    // Without a number in the reading the deviation is emptied.
    if (gr2->IsNumber(1, 0))
        gr2->SetCells(3, 0, RoundedText(gr2->Values(1, 0) - gr2->Values(2, 0), 0.001));
    else
        gr2->SetCells(3, 0, QString());
    double value = 0;
    // For a single cell the status is 3 or 0, so above 1 means a number is there. The value read
    // back is the rounded deviation, so the binary error of 5.30 - 5.28 cannot tip the comparison
    // with 0.02.
    if (GridRangeMax(value, 3, 0, 3, 0, *gr2, true) > 1) {
        SetStepResult(1, FormatFloatGeneral(value));
        SetStepVerdict(1, value >= 0 && value <= 0.02);
    } else {
        SetStepResult(1, QString());
        ClearStepVerdict(1);
    }
}
