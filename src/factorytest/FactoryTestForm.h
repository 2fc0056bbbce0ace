// The frame every factory acceptance-test form shares: the protocol page with
// its fixed protocol table, a verdict per step and a button per step, one tab
// per step, the status bar with test time, progress and information, and
// the INI report that keeps every entered and measured cell.
//
// A form is a fixed-size dialog; its texts are Russian and never pass
// through the translation table. Each model's form only gives its data
// (TFactoryTestDesign): title, protocol rows, the first row of every step,
// its buttons and tabs. The steps plug into the frame through TFactoryStep,
// so saving, loading and clearing a report visit them in protocol order.

#pragma once

#include "TableGrid.h"

#include <QDate>
#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QTimer;
class QWidget;
class TCustomIniFile;
class TFactoryTestForm;

// The verdict texts of every protocol.
extern const QString VerdictPass;
extern const QString VerdictFail;

// One fixed row of a protocol: operation, step number (0: none), required
// values.
struct TProtocolRow {
    const char *Operation;
    int Step;
    const char *Required;
};

// What tells the six forms apart.
struct TFactoryTestDesign {
    const char *ClassName;
    // The designation in the title, e.g. "MORAV T20".
    const char *Designation;
    std::vector<TProtocolRow> Rows;
    // The protocol row on which each step begins, by step index.
    std::vector<int> StepRow;
    // Design numbers of the step buttons (bt1 ...) and the step tabs (ts2 ...).
    std::vector<int> Buttons;
    std::vector<int> Tabs;
    // Shown at the screen's right edge instead of right of the main window.
    bool AtScreenRight = false;
    const char *DesignDate;
    // Reports carry the model mark [Device] T70=T70 and only marked files
    // are read.
    bool DeviceMark = false;
    int FirstColumnWidth = 300;
    // Caption of the noise button on tab "10 - 11".
    const char *NoiseCaption = "Измерение шума";
};

// Rows that several protocols print alike, and their concatenation.
// Every protocol opens with the inspection, the connector size and the head
// of the flatness step.
std::vector<TProtocolRow> ProtocolOpeningRows();
// Steps 6 to 9, the settling time, the needle test and the two mechanical
// tests, with a model's limits.
std::vector<TProtocolRow>
SettlingAndMechanicsRows(const char *settling, const char *connector, const char *body,
                         const char *connectorRow = "механическому воздействию");
// The IF channel step as most protocols close with it.
std::vector<TProtocolRow> IfChannelRows(int step);
std::vector<TProtocolRow> JoinRows(std::initializer_list<std::vector<TProtocolRow>> parts);

// Places a read-only grid and fits its height to its rows.
void FitGridHeight(TTableGrid &grid, int left, int top, int width);

// A step's share of the report: its grids' cells in and out of the store,
// and its derived cells, protocol data and verdict recomputed from them.
class TFactoryStep
{
public:
    virtual ~TFactoryStep() = default;
    virtual void Evaluate() = 0;
    virtual bool Save(TCustomIniFile &ini) = 0;
    virtual void Load(const TCustomIniFile &ini) = 0;
    virtual void Clear() = 0;
};

class TFactoryTestForm : public QDialog
{
    Q_OBJECT
public:
    TFactoryTestForm(const TFactoryTestDesign &design, QWidget *parent = nullptr);
    ~TFactoryTestForm() override;

    const TFactoryTestDesign &Design() const { return FDesign; }
    QString ClassName() const { return QLatin1String(FDesign.ClassName); }

    // ---- entry points of the service page ----
    // Starts a new report for the connected instrument and runs the form;
    // the report is saved when the form closes.
    void CreateReport();
    // Loads an existing report, runs the form and saves it when it closes.
    void OpenReport(const QString &fileName);

    // ---- the report ----
    // Writes the report atomically; a report without a single cell writes
    // nothing (and, with deleteWhenEmpty, removes an existing file). False
    // when the file could not be written; the old one is then kept.
    bool SaveReport(bool deleteWhenEmpty);
    void LoadReport(const TCustomIniFile &ini);
    void ClearReport();

    // ---- helpers of the steps ----
    static bool SaveGridCells(TCustomIniFile &ini, const QString &section, const TTableGrid &grid,
                              int col1, int row1, int col2, int row2);
    static void LoadGridCells(const TCustomIniFile &ini, const QString &section, TTableGrid &grid,
                              int col1, int row1, int col2, int row2);
    static void ClearGridCells(TTableGrid &grid, int col1, int row1, int col2, int row2);
    // Status bits: 1 some cell holds a number, 2 every cell does (starts
    // as 2). value gets the greatest number (by magnitude when byMagnitude,
    // keeping its sign).
    static int GridRangeMax(double &value, int col1, int row1, int col2, int row2,
                            const TTableGrid &grid, bool byMagnitude);
    // The text a step writes for a number: x rounded half up to q, in the
    // general locale-free format.
    static QString RoundedText(double x, double q);
    void SetStepVerdict(int step, bool pass);
    void ClearStepVerdict(int step);
    void SetStepResult(int step, const QString &text);
    QString StepVerdict(int step) const;
    QString StepResult(int step) const;
    int StepCount() const { return int(FDesign.StepRow.size()); }

    void StartTest();
    void StopTest();
    void ClearTestTime();
    void ShowTestInfo(const QString &text);
    void ShowProgress(int percent);
    void ShowProtocolPage();
    // Configures trace index of the active channel window, or adds it when
    // index is the number of traces; a larger index does nothing.
    void SetupTrace(int index, int parameter, int format, double scale, double reference);
    // Gives the scanner's after-sweep callback back to the main window and
    // starts a sweep.
    void RestoreSweepDone();

    // The steps of the protocol from step 2 on, in protocol order; the form
    // owns them.
    void AddStep(std::unique_ptr<TFactoryStep> step);
    const std::vector<std::unique_ptr<TFactoryStep>> &Steps() const { return FSteps; }

    // ---- event handlers ----
    void FormShow();
    void FormHide();
    void btCloseClick();
    void btPrintClick();
    void bt1Click();
    void btStepClick(int designNumber);
    void btMainClick() { ShowProtocolPage(); }
    void tsShow();
    void ts2Show();
    void gr2CellAssignment();
    void AnyTimerTimer();
    void EvaluateStep2();

    // ---- state ----
    QString FSerial;
    QString FReportFileName;
    bool FBusy = false;
    int FTestSeconds = 0;
    int FStepSeconds = 0;
    int FMainFormLeft = 0;
    std::function<void(TFactoryTestForm &)> FOnTick;
    // The running step's cancel path, run before the form closes.
    std::function<void()> FOnCancel;
    bool FStep8Calibrated = false;
    bool FStep9Calibrated = false;
    bool FMeterZeroed = false;

    // The clock of the test date; tests replace it.
    static std::function<QDate()> Today;

    // ---- components ----
    QTabWidget *PageControl1 = nullptr;
    QWidget *tsProtocol = nullptr;
    QScrollArea *sbProtocol = nullptr;
    QWidget *pnProtocol = nullptr;
    QLabel *lbHeader1 = nullptr;
    QLabel *lbHeader2 = nullptr;
    QLabel *lbHeader3 = nullptr;
    QLabel *lbSerial = nullptr;
    QLineEdit *edDate = nullptr;
    TTableGrid *grProtocol = nullptr;
    QPushButton *btClose = nullptr;
    QPushButton *btPrint = nullptr;
    QTimer *AnyTimer = nullptr;
    TTableGrid *gr2 = nullptr;
    QLabel *lb2 = nullptr;
    // The step button and tab of a design number; null where the form has
    // none.
    QPushButton *StepButton(int designNumber) const;
    QWidget *StepTab(int designNumber) const;
    // The inside of a step tab's scroll box, where the step puts its
    // controls.
    QWidget *StepPage(int designNumber) const;
    QString StatusText(int panel) const;
    // The path of the last print image.
    static QString PrintFileName();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    // Every way of closing (button, close box, Esc) ends a running step
    // through its cancel path first.
    void done(int result) override;

private:
    void BuildProtocolPage();
    void BuildStepTabs();
    void BuildStep2();
    void BuildStatusBar();
    void CurrentTabChanged(int index);
    void CancelRunningStep();
    void RunForm();
    int StepRowOf(int step) const;
    void ShowError(const QString &text);
    bool Ask(const QString &text);

    TFactoryTestDesign FDesign;
    std::vector<std::unique_ptr<TFactoryStep>> FSteps;
    std::vector<std::pair<int, QPushButton *>> FStepButtons;
    std::vector<std::pair<int, QWidget *>> FStepTabs;
    std::vector<std::pair<int, QWidget *>> FStepPages;
    QLabel *FStatus[3] = {nullptr, nullptr, nullptr};
};
