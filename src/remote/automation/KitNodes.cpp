// The SENSe:CORRection:COLLect:CKIT branch: the active calibration kit, its
// name, its reset and the models of its four standards. There is one kit
// store for the program, so the channel of the path plays no part. A STAN
// node names a standard position: each member finds the active kit anew,
// so after a kit change the node addresses the new kit's standard.
//
// The model coefficients cross in the units of the kit editor (fF, pH and
// their frequency terms) and are kept in F and H.

#include "AutoDispatch.h"
#include "CalKitsDM.h"
#include "T20LibClasses.h"

namespace
{

TCalKits &KitStore()
{
    if (!CalKitsModule || !CalKitsModule->Kits)
        RaiseAutoError(200);
    return *CalKitsModule->Kits;
}

TCalKit &ActiveKit()
{
    TCalKit *kit = KitStore().ActiveKit();
    if (!kit)
        RaiseAutoError(200);
    return *kit;
}

TCalStd &StandardAt(int index)
{
    TCalKit &kit = ActiveKit();
    if (index < 0 || index >= kit.Count())
        RaiseAutoError(200);
    return *kit.Std(index);
}

// The active kit for a query: one that holds the built-in values in place
// of the file the start refused is refused with that, as its calibrations
// are, so that no answer passes them off as the user's kit.
const TCalKit &QueriedKit()
{
    const TCalKit &kit = ActiveKit();
    kit.RequireOwnValues();
    return kit;
}

const TCalStd &QueriedStandard(int index)
{
    const TCalStd &s = StandardAt(index);
    QueriedKit();
    return s;
}

// The unit of each coefficient on the client's side.
constexpr double FemtoFarad = 1e-15, PicoHenry = 1e-12;
constexpr double C1Unit = 1e-27, C2Unit = 1e-36, C3Unit = 1e-45;
constexpr double L1Unit = 1e-24, L2Unit = 1e-33, L3Unit = 1e-42;

} // namespace

// ---- CKIT ----

QString TSCPI_SENSe_CORRection_COLLect_CKITImpl::get_LABel()
{
    return QueriedKit().Name;
}

void TSCPI_SENSe_CORRection_COLLect_CKITImpl::put_LABel(const QString &value)
{
    ActiveKit().SetName(value);
}

void TSCPI_SENSe_CORRection_COLLect_CKITImpl::RESet()
{
    KitStore();
    CalKitsModule->RestoreActiveKit();
}

std::int32_t TSCPI_SENSe_CORRection_COLLect_CKITImpl::get_SELect()
{
    return KitStore().ActiveKitIndex + 1;
}

// Only a kit that exists and has a name can be chosen; the client is told
// when it asked for another.
void TSCPI_SENSe_CORRection_COLLect_CKITImpl::put_SELect(std::int32_t value)
{
    TCalKits &kits = KitStore();
    if (value < 1 || value > kits.Count() || kits.Kit(value - 1)->Name.isEmpty())
        RaiseAutoError(222);
    kits.SelectKit(value - 1);
}

// ---- STAN ----

#define VORM_KIT_COEFFICIENT(NAME, FIELD, SETTER, UNIT)                                            \
    double TSCPI_SENSe_CORRection_COLLect_CKIT_STANImpl::get_##NAME()                              \
    {                                                                                              \
        return QueriedStandard(Index(1)).FIELD / (UNIT);                                           \
    }                                                                                              \
    void TSCPI_SENSe_CORRection_COLLect_CKIT_STANImpl::put_##NAME(double value)                    \
    {                                                                                              \
        StandardAt(Index(1)).SETTER(value *(UNIT));                                                \
    }

VORM_KIT_COEFFICIENT(C0, C0, SetC0, FemtoFarad)
VORM_KIT_COEFFICIENT(C1, C1, SetC1, C1Unit)
VORM_KIT_COEFFICIENT(C2, C2, SetC2, C2Unit)
VORM_KIT_COEFFICIENT(C3, C3, SetC3, C3Unit)
VORM_KIT_COEFFICIENT(L0, L0, SetL0, PicoHenry)
VORM_KIT_COEFFICIENT(L1, L1, SetL1, L1Unit)
VORM_KIT_COEFFICIENT(L2, L2, SetL2, L2Unit)
VORM_KIT_COEFFICIENT(L3, L3, SetL3, L3Unit)
VORM_KIT_COEFFICIENT(Delay, OffsetDelay, SetOffsetDelay, 1.0)
VORM_KIT_COEFFICIENT(LOSS, OffsetLoss, SetOffsetLoss, 1.0)
VORM_KIT_COEFFICIENT(Z0, OffsetZ0, SetOffsetZ0, 1.0)
VORM_KIT_COEFFICIENT(HWRatio, HWRatio, SetHWRatio, 1.0)

#undef VORM_KIT_COEFFICIENT

QString TSCPI_SENSe_CORRection_COLLect_CKIT_STANImpl::get_LABel()
{
    return QueriedStandard(Index(1)).Name;
}

void TSCPI_SENSe_CORRection_COLLect_CKIT_STANImpl::put_LABel(const QString &value)
{
    StandardAt(Index(1)).Name = value;
}

QString TSCPI_SENSe_CORRection_COLLect_CKIT_STANImpl::get_TYPE()
{
    return QueriedStandard(Index(1)).TypeKeyword();
}

void TSCPI_SENSe_CORRection_COLLect_CKIT_STANImpl::put_TYPE(const QString &value)
{
    StandardAt(Index(1)).SetTypeByKeyword(value);
}

QString TSCPI_SENSe_CORRection_COLLect_CKIT_STANImpl::get_MEDIa()
{
    return QLatin1String(QueriedStandard(Index(1)).StdMedia == smWaveguide ? "WAVE" : "COAX");
}

// An unknown word is refused and changes nothing.
void TSCPI_SENSe_CORRection_COLLect_CKIT_STANImpl::put_MEDIa(const QString &value)
{
    const int media = RequireKeyword(value, "COAXial|WAVEguide");
    StandardAt(Index(1)).SetStdMedia(media == 0 ? smCoaxial : smWaveguide);
}

double TSCPI_SENSe_CORRection_COLLect_CKIT_STAN_FREQuencyImpl::get_MAXimum()
{
    return QueriedStandard(Index(1)).Fmax;
}

void TSCPI_SENSe_CORRection_COLLect_CKIT_STAN_FREQuencyImpl::put_MAXimum(double value)
{
    StandardAt(Index(1)).SetFmax(value);
}

double TSCPI_SENSe_CORRection_COLLect_CKIT_STAN_FREQuencyImpl::get_MINimum()
{
    return QueriedStandard(Index(1)).Fmin;
}

void TSCPI_SENSe_CORRection_COLLect_CKIT_STAN_FREQuencyImpl::put_MINimum(double value)
{
    StandardAt(Index(1)).SetFmin(value);
}
