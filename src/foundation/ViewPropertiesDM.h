// The look of the program: trace, marker, limit and plot colours, line
// widths, fonts, read-out digits, the light colour scheme, full-screen mode
// and the main window's remembered placement, plus the layout metrics every
// page is built from (gap, button height, glyph cell).
//
// The colour getters apply the light scheme (InverseColor): readers get the
// colours of the scheme in force while the stored values, and the saved
// keys, stay those of the dark scheme. Settings live in section
// "ViewProperties" of "Setup.dat"; only values that differ from their
// defaults are written.

#pragma once

#include "Colors.h"

#include <QImage>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class TCustomIniFile;

class TViewProperties
{
public:
    // Defaults, then the settings file when there is one; writes nothing.
    // Raises when the settings file cannot be read: Exception when the home
    // folder cannot be made, EFOpenError when "Setup.dat" cannot be opened
    // (it is a folder, say).
    TViewProperties();
    // Defaults only when readSettingsFile is false; never touches the disk.
    explicit TViewProperties(bool readSettingsFile);
    ~TViewProperties();

    TViewProperties(const TViewProperties &) = delete;
    TViewProperties &operator=(const TViewProperties &) = delete;

    TColor GetMainColor(int i) const;
    TColor GetAuxColor(int i) const;
    TColor GetMarkerColor(int i) const;
    TColor GetMarkerAuxColor(int i) const;
    TColor GetLimitColor() const { return Scheme(LimitColor); }
    TColor GetLimitPassColor() const { return Scheme(LimitPassColor); }
    TColor GetBackgroundColor() const { return Scheme(BackgroundColor); }
    TColor GetGridColor() const { return Scheme(GridColor); }
    TColor GetButtonColor() const { return Scheme(ButtonColor); }
    TColor GetXAxisColor() const { return Scheme(XAxisColor); }
    TColor GetFontColor() const { return Scheme(FontColor); }

    double GetMemoryWidth() const { return MemoryWidth; }
    double GetDataWidth() const { return DataWidth; }
    double GetGridWidth() const { return GridWidth; }
    QString GetFontName() const { return FontName; }
    QString GetButtonFontName() const { return ButtonFontName; }
    int GetFontSize() const { return FontSize; }
    int GetButtonFontSize() const { return ButtonFontSize; }

    void SetMainColor(int i, TColor color);
    void SetAuxColor(int i, TColor color);
    // Also sets the companion colour to the colour scaled by 0.67.
    void SetMarkerColor(int i, TColor color);
    void SetLimitColor(TColor color);
    void SetLimitPassColor(TColor color);
    void SetTopPanelVisible(bool visible);
    void SetGridColor(TColor color);
    void SetButtonColor(TColor color);
    void SetXAxisColor(TColor color);
    void SetFontColor(TColor color);
    void SetMemoryWidth(double width);
    void SetDataWidth(double width);
    void SetGridWidth(double width);
    void SetFontSize(int size);
    void SetButtonFontSize(int size);
    void SetInverseColor(bool on);
    void SetEnableUpdate(bool on);
    void SetArgumentDigits(int digits);
    void SetValueDigits(int digits);
    void SetFullScreen(bool on);

    // "NORM..." switches the light scheme off, "INV..." on (case ignored);
    // other texts change nothing.
    void SetColorSchemeByName(const QString &name);
    QString GetColorSchemeName() const;
    // EnableUpdate, and the main window is visible.
    bool IsUpdateEnabled() const;

    void MeasureButtonMetrics();
    void LoadFromIni(const TCustomIniFile &ini);
    void SaveToIni(TCustomIniFile &ini) const;
    // Every setting back to its default; fires OnChange.
    void ResetToDefaults();
    // Replaces the section in "Setup.dat" of the System folder. Raises
    // Exception or EFCreateError naming the file and the system's reason
    // when it cannot be saved.
    void SaveSettings() const;

    // The ranges the setters keep values in; settings read from the file
    // are held to them too.
    static constexpr int MinFontSize = 8, MaxFontSize = 24;
    static constexpr double MinLineWidth = 1, MaxLineWidth = 4;
    static constexpr int MinArgumentDigits = 5, MaxArgumentDigits = 15;
    static constexpr int MinValueDigits = 3, MaxValueDigits = 8;

    TColor MainColor[8] = {};
    TColor AuxColor[8] = {};
    TColor MarkerColor[8] = {};
    TColor MarkerAuxColor[8] = {};
    TColor LimitColor = 0x0000FF;
    TColor LimitPassColor = 0x00FF00;
    TColor BackgroundColor = 0x000000;
    TColor GridColor = 0x3F3F3F;
    TColor ButtonColor = 0xC0C0C0;
    TColor XAxisColor = 0x2F2F2F;
    TColor FontColor = 0xC0C0C0;
    QString FontName = QStringLiteral("Tahoma");
    int FontSize = 11;
    QString ButtonFontName = QStringLiteral("Tahoma");
    int ButtonFontSize = 11;
    double MemoryWidth = 1;
    double DataWidth = 1;
    double GridWidth = 1;
    double LimitWidth = 1;
    bool TopPanelVisible = true;
    bool HideMenuBar = false;
    bool FullScreen = false;
    bool InverseColor = false;
    bool UseDigitalPanel = true;
    bool EnableUpdate = true;
    int ArgumentDigits = 8;
    int ValueDigits = 5;
    int Gap = 6;
    int IconSize = 32;
    int ButtonHeight = 0;
    int GlyphCellSize = 0;
    std::uint8_t WindowState = 0;
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    QImage MeasureBitmap;

    std::function<void(TViewProperties *sender)> OnChange;

private:
    TColor Scheme(TColor color) const { return InverseColor ? InvertColor(color) : color; }
    void Changed();

    TColor FPalette[8] = {};
    TColor FScaledPalette[8] = {};
    int FDefaultFontSize = 11;
};

// The one look-settings object; null before start-up creates it.
extern TViewProperties *ViewProperties;

// How the start-up makes the look settings: from the settings file, or,
// when that cannot be read, with the defaults and the reason in error (empty
// otherwise), which the start-up shows before it goes on.
std::unique_ptr<TViewProperties> CreateViewProperties(QString &error);
