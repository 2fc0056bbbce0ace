#include "ViewPropertiesDM.h"

#include "Canvas.h"
#include "Exceptions.h"
#include "FastIni.h"
#include "HomeFolder.h"
#include "MainFormServices.h"
#include "SettingsWriters.h"
#include "UnreadValues.h"
#include "WindowDefaults.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>

TViewProperties *ViewProperties = nullptr;

namespace
{

const QString Section = QStringLiteral("ViewProperties");

constexpr TColor Palette[8] = {0x7FFF7F, 0x7FFFFF, 0xFF7F7F, 0x7F7FFF,
                               0xFFFF7F, 0xFF7FFF, 0x7FFFBF, 0x7FBFFF};
constexpr double CompanionScale = 0.67;

bool ValidIndex(int i)
{
    return i >= 0 && i < 8;
}

QString Key(const char *name, int i)
{
    return QString::fromLatin1(name) + QString::number(i);
}

double ClampWidth(double width)
{
    // A width that is not a number cannot be meant: the thinnest line.
    if (!std::isfinite(width))
        return TViewProperties::MinLineWidth;
    return std::clamp(width, TViewProperties::MinLineWidth, TViewProperties::MaxLineWidth);
}

int ScreenDpi()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return 96;
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? static_cast<int>(std::lround(screen->logicalDotsPerInch())) : 96;
}

} // namespace

TViewProperties::TViewProperties(bool readSettingsFile)
{
    MeasureBitmap = QImage(100, 100, QImage::Format_RGB32);
    MeasureBitmap.fill(Qt::white);
    for (int i = 0; i < 8; ++i) {
        FPalette[i] = Palette[i];
        FScaledPalette[i] = ScaleColor(Palette[i], CompanionScale);
    }
    FDefaultFontSize = ScreenDpi() < 120 ? 11 : 9;
    Gap = 6;
    ResetToDefaults();
    if (!readSettingsFile)
        return;
    // The settings file, when there is one; nothing is written at start.
    // One that cannot be reached is not taken for absent: it raises.
    const QString file = GetSettingsFileName();
    TFastIni ini(file);
    if (QFileInfo::exists(file)) {
        ini.NoteIfUnread();
        LoadFromIni(ini);
    }
}

TViewProperties::TViewProperties() : TViewProperties(true) {}

TViewProperties::~TViewProperties() = default;

void TViewProperties::Changed()
{
    if (OnChange)
        OnChange(this);
}

TColor TViewProperties::GetMainColor(int i) const
{
    return ValidIndex(i) ? Scheme(MainColor[i]) : 0;
}
TColor TViewProperties::GetAuxColor(int i) const
{
    return ValidIndex(i) ? Scheme(AuxColor[i]) : 0;
}
TColor TViewProperties::GetMarkerColor(int i) const
{
    return ValidIndex(i) ? Scheme(MarkerColor[i]) : 0;
}
TColor TViewProperties::GetMarkerAuxColor(int i) const
{
    return ValidIndex(i) ? Scheme(MarkerAuxColor[i]) : 0;
}

void TViewProperties::SetMainColor(int i, TColor color)
{
    if (!ValidIndex(i))
        return;
    MainColor[i] = color;
    Changed();
}

void TViewProperties::SetAuxColor(int i, TColor color)
{
    if (!ValidIndex(i))
        return;
    AuxColor[i] = color;
    Changed();
}

void TViewProperties::SetMarkerColor(int i, TColor color)
{
    if (!ValidIndex(i))
        return;
    MarkerColor[i] = color;
    MarkerAuxColor[i] = ScaleColor(color, CompanionScale);
    Changed();
}

void TViewProperties::SetLimitColor(TColor color)
{
    LimitColor = color;
    Changed();
}

void TViewProperties::SetLimitPassColor(TColor color)
{
    LimitPassColor = color;
    Changed();
}

void TViewProperties::SetTopPanelVisible(bool visible)
{
    TopPanelVisible = visible;
    Changed();
}

namespace
{
template <typename T> bool Store(T &field, T value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}
} // namespace

void TViewProperties::SetGridColor(TColor color)
{
    if (Store(GridColor, color))
        Changed();
}

void TViewProperties::SetButtonColor(TColor color)
{
    if (Store(ButtonColor, color))
        Changed();
}

void TViewProperties::SetXAxisColor(TColor color)
{
    if (Store(XAxisColor, color))
        Changed();
}

void TViewProperties::SetFontColor(TColor color)
{
    if (Store(FontColor, color))
        Changed();
}

void TViewProperties::SetMemoryWidth(double width)
{
    if (Store(MemoryWidth, ClampWidth(width)))
        Changed();
}

void TViewProperties::SetDataWidth(double width)
{
    if (Store(DataWidth, ClampWidth(width)))
        Changed();
}

void TViewProperties::SetGridWidth(double width)
{
    if (Store(GridWidth, ClampWidth(width)))
        Changed();
}

void TViewProperties::SetFontSize(int size)
{
    FontSize = std::clamp(size, MinFontSize, MaxFontSize);
    Changed();
}

void TViewProperties::SetButtonFontSize(int size)
{
    ButtonFontSize = std::clamp(size, MinFontSize, MaxFontSize);
    MeasureButtonMetrics();
    Changed();
}

void TViewProperties::SetInverseColor(bool on)
{
    if (Store(InverseColor, on))
        Changed();
}

void TViewProperties::SetEnableUpdate(bool on)
{
    if (Store(EnableUpdate, on))
        Changed();
}

void TViewProperties::SetArgumentDigits(int digits)
{
    if (Store(ArgumentDigits, std::clamp(digits, MinArgumentDigits, MaxArgumentDigits)))
        Changed();
}

void TViewProperties::SetValueDigits(int digits)
{
    if (Store(ValueDigits, std::clamp(digits, MinValueDigits, MaxValueDigits)))
        Changed();
}

void TViewProperties::SetFullScreen(bool on)
{
    if (on == FullScreen)
        return;
    if (MainFormServices) {
        if (on) {
            WindowState = static_cast<std::uint8_t>(MainFormServices->GetWindowState());
            MainFormServices->SetWindowState(2);
            MainFormServices->SetBorderStyle(0);
        } else {
            MainFormServices->SetWindowState(WindowState);
            MainFormServices->SetBorderStyle(2);
        }
    }
    FullScreen = on;
    Changed();
}

void TViewProperties::SetColorSchemeByName(const QString &name)
{
    if (name.startsWith(QStringLiteral("NORM"), Qt::CaseInsensitive))
        SetInverseColor(false);
    if (name.startsWith(QStringLiteral("INV"), Qt::CaseInsensitive))
        SetInverseColor(true);
}

QString TViewProperties::GetColorSchemeName() const
{
    return InverseColor ? QStringLiteral("INV") : QStringLiteral("NORM");
}

bool TViewProperties::IsUpdateEnabled() const
{
    return EnableUpdate && MainFormServices && MainFormServices->IsVisible();
}

void TViewProperties::MeasureButtonMetrics()
{
    TCanvas canvas(&MeasureBitmap);
    canvas.Font.Name = ButtonFontName;
    canvas.Font.Size = ButtonFontSize;
    ButtonHeight = 2 * canvas.TextHeight(QStringLiteral("H")) + 2;
    GlyphCellSize = std::max(ButtonHeight, IconSize + 2 * Gap);
}

void TViewProperties::LoadFromIni(const TCustomIniFile &ini)
{
    TopPanelVisible = true;
    for (int i = 0; i < 8; ++i) {
        MainColor[i] = ReadSettingInteger(ini, Section, Key("MainColor", i), FPalette[i]);
        AuxColor[i] = ReadSettingInteger(ini, Section, Key("AuxColor", i), FScaledPalette[i]);
        MarkerColor[i] = ReadSettingInteger(ini, Section, Key("MarkerColor", i), FPalette[i]);
        MarkerAuxColor[i] =
            ReadSettingInteger(ini, Section, Key("MarkerAuxColor", i), FScaledPalette[i]);
    }
    LimitColor = ReadSettingInteger(ini, Section, QStringLiteral("LimitColor"), 0x0000FF);
    LimitPassColor = ReadSettingInteger(ini, Section, QStringLiteral("LimitPassColor"), 0x00FF00);
    BackgroundColor = ReadSettingInteger(ini, Section, QStringLiteral("UndegroundColor"), 0x000000);
    GridColor = ReadSettingInteger(ini, Section, QStringLiteral("GridColor"), 0x3F3F3F);
    XAxisColor = ReadSettingInteger(ini, Section, QStringLiteral("XAxisColor"), 0x2F2F2F);
    MemoryWidth = ReadSettingFloat(ini, Section, QStringLiteral("MemoryWidth"), 1);
    DataWidth = ReadSettingFloat(ini, Section, QStringLiteral("DataWidth"), 1);
    GridWidth = ReadSettingFloat(ini, Section, QStringLiteral("GridWidth"), 1);
    LimitWidth = ReadSettingFloat(ini, Section, QStringLiteral("LimitWidth"), 1);
    FontColor = ReadSettingInteger(ini, Section, QStringLiteral("FontColor"), 0xC0C0C0);
    ButtonColor = ReadSettingInteger(ini, Section, QStringLiteral("NewButtonColor"), 0xC0C0C0);
    FontName = QStringLiteral("Tahoma");
    ButtonFontName = QStringLiteral("Tahoma");
    FontSize = ReadSettingInteger(ini, Section, QStringLiteral("FontSize"), FDefaultFontSize);
    ButtonFontSize =
        ReadSettingInteger(ini, Section, QStringLiteral("ButtonFontSize"), FDefaultFontSize);
    IconSize = ReadSettingInteger(ini, Section, QStringLiteral("IconSize"), 32);
    HideMenuBar = ReadSettingBool(ini, Section, QStringLiteral("HideMenuBar"), false);
    FullScreen = ReadSettingBool(ini, Section, QStringLiteral("FullScreen"), false);
    WindowState = static_cast<std::uint8_t>(
        ReadSettingInteger(ini, Section, QStringLiteral("WindowState"), 0));
    InverseColor = ReadSettingBool(ini, Section, QStringLiteral("InverseColor"), false);
    UseDigitalPanel = ReadSettingBool(ini, Section, QStringLiteral("UseDigitalPanel"), true);
    EnableUpdate = ReadSettingBool(ini, Section, QStringLiteral("EnableUpdate"), true);
    ArgumentDigits = ReadSettingInteger(ini, Section, QStringLiteral("ArgumentDigits"), 8);
    ValueDigits = ReadSettingInteger(ini, Section, QStringLiteral("ValueDigits"), 5);

    // A hand-edited or damaged file must not hand layout and formatting a
    // font of size 0 or a thousand digits: the values are held to the
    // ranges the setters allow.
    FontSize = std::clamp(FontSize, MinFontSize, MaxFontSize);
    ButtonFontSize = std::clamp(ButtonFontSize, MinFontSize, MaxFontSize);
    MemoryWidth = ClampWidth(MemoryWidth);
    DataWidth = ClampWidth(DataWidth);
    GridWidth = ClampWidth(GridWidth);
    ArgumentDigits = std::clamp(ArgumentDigits, MinArgumentDigits, MaxArgumentDigits);
    ValueDigits = std::clamp(ValueDigits, MinValueDigits, MaxValueDigits);
    MeasureButtonMetrics();

    // A maximised window keeps the bounds it had before.
    if (WindowState == 2)
        return;
    Left = ReadSettingInteger(ini, Section, QStringLiteral("Left"), DefaultWindowLeft());
    Top = ReadSettingInteger(ini, Section, QStringLiteral("Top"), DefaultWindowTop());
    Width = ReadSettingInteger(ini, Section, QStringLiteral("Width"), DefaultWindowWidth());
    Height = ReadSettingInteger(ini, Section, QStringLiteral("Height"), DefaultWindowHeight());
}

void TViewProperties::SaveToIni(TCustomIniFile &ini) const
{
    for (int i = 0; i < 8; ++i) {
        WriteIntegerIfChanged(ini, Section, Key("MainColor", i), MainColor[i], FPalette[i]);
        WriteIntegerIfChanged(ini, Section, Key("AuxColor", i), AuxColor[i], FScaledPalette[i]);
        WriteIntegerIfChanged(ini, Section, Key("MarkerColor", i), MarkerColor[i], FPalette[i]);
        WriteIntegerIfChanged(ini, Section, Key("MarkerAuxColor", i), MarkerAuxColor[i],
                              FScaledPalette[i]);
    }
    WriteIntegerIfChanged(ini, Section, QStringLiteral("LimitColor"), LimitColor, 255);
    WriteIntegerIfChanged(ini, Section, QStringLiteral("LimitPassColor"), LimitPassColor, 65280);
    WriteIntegerIfChanged(ini, Section, QStringLiteral("UndegroundColor"), BackgroundColor, 0);
    WriteIntegerIfChanged(ini, Section, QStringLiteral("GridColor"), GridColor, 4144959);
    WriteIntegerIfChanged(ini, Section, QStringLiteral("XAxisColor"), XAxisColor, 3092271);
    WriteFloatIfChanged(ini, Section, QStringLiteral("MemoryWidth"), MemoryWidth, 1);
    WriteFloatIfChanged(ini, Section, QStringLiteral("DataWidth"), DataWidth, 1);
    WriteFloatIfChanged(ini, Section, QStringLiteral("GridWidth"), GridWidth, 1);
    WriteFloatIfChanged(ini, Section, QStringLiteral("LimitWidth"), LimitWidth, 1);
    WriteIntegerIfChanged(ini, Section, QStringLiteral("FontSize"), FontSize, FDefaultFontSize);
    WriteIntegerIfChanged(ini, Section, QStringLiteral("FontColor"), FontColor, 12632256);
    WriteIntegerIfChanged(ini, Section, QStringLiteral("ButtonFontSize"), ButtonFontSize,
                          FDefaultFontSize);
    WriteBoolIfChanged(ini, Section, QStringLiteral("HideMenuBar"), HideMenuBar, false);
    WriteBoolIfChanged(ini, Section, QStringLiteral("FullScreen"), FullScreen, false);
    WriteIntegerIfChanged(ini, Section, QStringLiteral("WindowState"), WindowState, 0);
    WriteBoolIfChanged(ini, Section, QStringLiteral("InverseColor"), InverseColor, false);
    WriteBoolIfChanged(ini, Section, QStringLiteral("UseDigitalPanel"), UseDigitalPanel, true);
    WriteBoolIfChanged(ini, Section, QStringLiteral("EnableUpdate"), EnableUpdate, true);
    WriteIntegerIfChanged(ini, Section, QStringLiteral("ValueDigits"), ValueDigits, 5);
    WriteIntegerIfChanged(ini, Section, QStringLiteral("ArgumentDigits"), ArgumentDigits, 8);
    WriteIntegerIfChanged(ini, Section, QStringLiteral("NewButtonColor"), ButtonColor, 12632256);
    WriteIntegerIfChanged(ini, Section, QStringLiteral("IconSize"), IconSize, 32);
    if (WindowState == 2)
        return;
    WriteIntegerIfChanged(ini, Section, QStringLiteral("Left"), Left, DefaultWindowLeft());
    WriteIntegerIfChanged(ini, Section, QStringLiteral("Top"), Top, DefaultWindowTop());
    WriteIntegerIfChanged(ini, Section, QStringLiteral("Width"), Width, DefaultWindowWidth());
    WriteIntegerIfChanged(ini, Section, QStringLiteral("Height"), Height, DefaultWindowHeight());
}

void TViewProperties::ResetToDefaults()
{
    const TFastIni empty{QString()};
    LoadFromIni(empty);
    Changed();
}

void TViewProperties::SaveSettings() const
{
    TFastIni ini(GetSettingsFileName());
    ini.EraseSection(Section);
    SaveToIni(ini);
    ini.UpdateFile();
}

std::unique_ptr<TViewProperties> CreateViewProperties(QString &error)
{
    error.clear();
    try {
        return std::make_unique<TViewProperties>();
    } catch (const Exception &e) {
        error = e.Message();
    }
    return std::make_unique<TViewProperties>(false);
}
