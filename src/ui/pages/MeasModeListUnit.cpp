/*
 * Offers the parameters the active trace can measure and adds a switch and a button below the
 * list. The offered rows are computed on each call from the main form's matrix switch and the
 * device's abilities, so a change of either alters the list's length. That is why a refresh lays
 * the page out again before it sets the captions. A choice is written to the active trace, while
 * the switch acts on the main form.
 */
#include "MeasModeListUnit.h"

#include "DeviceDM.h"
#include "DialogStyle.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "Main.h"
#include "Measurement.h"
#include "PageLayout.h"
#include "PageRows.h"
#include "PageSupport.h"
#include "Panel.h"
#include "RemoteMeasurementUnit.h"
#include "ViewPropertiesDM.h"

namespace
{

bool FullMatrix()
{
    return MainFrm && MainFrm->FullSMatrix;
}

bool Absolute()
{
    return Device && Device->HasAbsoluteMeasurements();
}

} // namespace

// The 6 is the longest list that Rows can return: S11, three more with the full matrix and two
// absolute ones. The extra controls are made before TranslateTexts and UpdateValues, which use
// them.
TMeasModeListFrm::TMeasModeListFrm(QWidget *owner)
    : TPickListFrm(owner, QStringLiteral("Measurement"), 6)
{
    pnFullSMatrix = new TPanel(this);
    pnFullSMatrix->setObjectName(QStringLiteral("pnFullSMatrix"));
    pnFullSMatrix->Tag = 1;
    pnFullSMatrixValue = new TPanel(this);
    pnFullSMatrixValue->setObjectName(QStringLiteral("pnFullSMatrixValue"));
    pnFullSMatrixValue->Tag = 2;
    for (TPanel *panel : {pnFullSMatrix, pnFullSMatrixValue})
        panel->OnMouseDown = [this](QObject *, TMouseButton, TShiftState, int, int) {
            pnFullSMatrixValueMouseDown();
        };
    btRemoteMeasurement = new TLbButton(this);
    btRemoteMeasurement->setObjectName(QStringLiteral("btRemoteMeasurement"));
    btRemoteMeasurement->SetStyle(TLbButtonStyle::bsModern);
    btRemoteMeasurement->SetTabStop(false);
    btRemoteMeasurement->OnMouseDown = [this](QObject *, TMouseButton, TShiftState, int, int) {
        btRemoteMeasurementMouseDown();
    };
    TranslateTexts();
    UpdateValues();
}

void TMeasModeListFrm::TranslateTexts()
{
    TPickListFrm::TranslateTexts();
    pnFullSMatrix->SetCaption(QLatin1Char(' ') + Translate(QStringLiteral("Full S-matrix")));
    btRemoteMeasurement->SetCaption(Translate(QStringLiteral("Remote QKM Measurement")));
}

QVector<TPickRow> TMeasModeListFrm::Rows() const
{
    // S11 is offered in every case. The full matrix adds three rows and absolute measurements add
    // two, independently of each other, so the list has 1, 3, 4 or 6 rows.
    QVector<TPickRow> rows = {{QStringLiteral("S11"), MeasS11, true}};
    if (FullMatrix())
        rows += {{QStringLiteral("S21"), MeasS21, true},
                 {QStringLiteral("S12"), MeasS12, true},
                 {QStringLiteral("S22"), MeasS22, true}};
    if (Absolute())
        rows += {{QStringLiteral("Abs A"), MeasA, true}, {QStringLiteral("Abs R"), MeasR, true}};
    return rows;
}

int TMeasModeListFrm::Shown() const
{
    // Counts the rows offered now, not the six the list has room for, for example 3 with absolute
    // measurements but no full matrix.
    return static_cast<int>(Rows().size());
}

void TMeasModeListFrm::UpdateValues()
{
    // The layout comes first because the switch may have changed the number of rows, and the
    // extras sit below the last one.
    ArrangeControls();
    pnFullSMatrixValue->SetCaption(QLatin1Char(' ') + CommonWord(FullMatrix() ? cwON : cwOFF));
    TPickListFrm::UpdateValues();
}

// The list does not follow the trace's parameter: it opens on its first row.
bool TMeasModeListFrm::ReadValue(int &) const
{
    return false;
}

void TMeasModeListFrm::WriteValue(int value)
{
    if (TMeasurement *trace = ActivePickTrace())
        trace->SetMeasMode(value);
}

void TMeasModeListFrm::ArrangeExtras(int listBottom, int width)
{
    TRect row = CellRectOffset(listBottom, 1, width, 1, 1, 0);
    // The height is set from the button height, or 30 without view properties, whatever height the
    // cell came with.
    row.Bottom = row.Top + (ViewProperties ? ViewProperties->ButtonHeight : 30);
    LayoutLabelValuePanels(pnFullSMatrix, pnFullSMatrixValue, row);
    btRemoteMeasurement->setGeometry(CellRectOffset(listBottom, 2, width, 1, 1, 0).ToQRect());
}

void TMeasModeListFrm::pnFullSMatrixValueMouseDown()
{
    if (MainFrm)
        MainFrm->SetFullSMatrix(!MainFrm->FullSMatrix);
    // The refresh runs the row computation again, so S21, S12 and S22 appear or vanish at once.
    UpdateValues();
    update();
}

void TMeasModeListFrm::btRemoteMeasurementMouseDown()
{
    RunSubDialog(*this, new TRemoteMeasurementFrm(SubDialogOwner(this)), true);
    UpdateValues();
}
