// Images of the graph area with the print options, saved or printed.

#include "Main.h"

#include "Canvas.h"
#include "Colors.h"
#include "FastIni.h"
#include "FileFailure.h"
#include "FileReplace.h"
#include "HomeFolder.h"
#include "LanguageDM.h"
#include "ViewPropertiesDM.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QPainter>
#include <QPrinter>
#include <cmath>

namespace
{

// Five digits after "scr": the numbers go up to 99998, 99999 is never used.
constexpr int LastScreenshotNumber = 99998;

} // namespace

// Grey versions, or black and white, of the colours the channel windows
// draw with (colour indexes 0..3 of traces and markers).
void TMainFrm::ApplyPrintColors(TViewProperties &look, int printColor)
{
    if (printColor == 1) {
        for (int i = 0; i < 4; ++i) {
            look.MainColor[i] = GrayColor(look.MainColor[i]);
            look.AuxColor[i] = GrayColor(look.AuxColor[i]);
            look.MarkerColor[i] = GrayColor(look.MarkerColor[i]);
        }
        look.BackgroundColor = GrayColor(look.BackgroundColor);
        look.GridColor = GrayColor(look.GridColor);
        look.XAxisColor = GrayColor(look.XAxisColor);
        look.FontColor = GrayColor(look.FontColor);
        look.LimitColor = GrayColor(look.LimitColor);
        look.LimitPassColor = GrayColor(look.LimitPassColor);
    } else if (printColor == 2) {
        for (int i = 0; i < 4; ++i) {
            look.MainColor[i] = 0xFFFFFF;
            look.AuxColor[i] = 0x808080;
            look.MarkerColor[i] = 0xFFFFFF;
        }
        look.BackgroundColor = 0;
        look.GridColor = 0x808080;
        look.XAxisColor = 0;
        look.FontColor = 0xFFFFFF;
        look.LimitColor = 0xFFFFFF;
        look.LimitPassColor = 0xFFFFFF;
    }
}

namespace
{

// Puts the look settings back, and their change event, however the
// capture ends.
class TLookGuard
{
public:
    TLookGuard(TViewProperties &look, std::function<void(TViewProperties *)> onChange)
        : FLook(look), FStore(QString()), FOnChange(std::move(onChange)),
          FTopPanelVisible(look.TopPanelVisible)
    {
        FLook.OnChange = nullptr;
        FLook.SaveToIni(FStore);
    }
    ~TLookGuard()
    {
        FLook.LoadFromIni(FStore);
        // Not kept in the store: loading would switch it on.
        FLook.TopPanelVisible = FTopPanelVisible;
        FLook.OnChange = std::move(FOnChange);
    }
    TLookGuard(const TLookGuard &) = delete;
    TLookGuard &operator=(const TLookGuard &) = delete;

private:
    TViewProperties &FLook;
    TFastIni FStore;
    std::function<void(TViewProperties *)> FOnChange;
    bool FTopPanelVisible;
};

// The writer format of an image file's extension, or null.
const char *ImageFormatOf(const QString &suffix)
{
    const QString s = suffix.toLower();
    if (s == QLatin1String("png"))
        return "PNG";
    if (s == QLatin1String("bmp"))
        return "BMP";
    if (s == QLatin1String("jpg") || s == QLatin1String("jpeg"))
        return "JPG";
    return nullptr;
}

} // namespace

QImage TMainFrm::CaptureScreen()
{
    const int width = pnGraphArea->width();
    const int graphHeight = pnGraphArea->height();
    if (!ViewProperties) {
        QImage plain(width, graphHeight, QImage::Format_RGB32);
        plain.fill(Qt::black);
        pnGraphArea->render(&plain, QPoint(), QRegion(), QWidget::DrawChildren);
        return plain;
    }
    TViewProperties &look = *ViewProperties;
    TLookGuard guard(look, [this](TViewProperties *) { OnViewPropertiesChange(); });

    const bool inverse = look.InverseColor;
    look.SetInverseColor(false);
    ApplyPrintColors(look, PrintColor);
    look.SetInverseColor(PrintInverted ? !inverse : inverse);

    TFont font;
    font.Name = look.GetFontName();
    font.Size = look.GetFontSize();
    font.Style = 0;
    const QFont qfont = font.ToQFont();
    const QFontMetrics metrics(qfont);
    const QDateTime now = Now();
    const QString header = QLocale::system().toString(now.date(), QStringLiteral("dd.MM.yyyy")) +
                           QLatin1Char(' ') +
                           QLocale::system().toString(now.time(), QStringLiteral("HH:mm:ss"));
    const int headerHeight = PrintTime ? metrics.height() + 2 : 0;

    QImage bitmap(width, graphHeight + headerHeight, QImage::Format_RGB32);
    // Also where the channel windows leave a gap: never random memory.
    bitmap.fill(ToQColor(look.GetBackgroundColor()));
    if (PrintTime) {
        QPainter painter(&bitmap);
        painter.setFont(qfont);
        painter.setPen(ToQColor(look.GetFontColor()));
        painter.drawText(width - metrics.horizontalAdvance(header), metrics.ascent(), header);
    }
    pnGraphArea->render(&bitmap, QPoint(0, headerHeight), QRegion(), QWidget::DrawChildren);
    return bitmap;
}

void TMainFrm::SaveBitmap(QString &name, const QImage &bitmap)
{
    const QString folder = GetHomeSubfolder(QStringLiteral("Image"), true);
    if (!name.contains(QLatin1Char('/')))
        name = folder + name;
    // The name becomes its file by the rule of every file name: "i." is
    // the file "i.", which holds the default type.
    const QString file = FileOfName(name, QStringLiteral(".bmp"));
    if (file.isEmpty())
        throw EFileAbort(name, QStringLiteral("not a file name"), 200);
    name = file;
    const QString suffix = QFileInfo(name).suffix();
    // Data of one type under another type's name helps nobody: refuse it.
    const char *format = suffix.isEmpty() ? "BMP" : ImageFormatOf(suffix);
    if (!format)
        throw EAbort(Translate(QStringLiteral("Unsupported image file type")) +
                     QLatin1String(" \".") + suffix + QLatin1Char('"'));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !bitmap.save(&buffer, format))
        throw EAbort(Translate(QStringLiteral("Cannot create file")) + QLatin1String(" \"") +
                     QDir::toNativeSeparators(name) + QLatin1Char('"'));
    // Written aside and renamed over an older picture of the same name: a
    // full disk keeps the old one whole and says why the new one failed.
    try {
        ReplaceFile(name, bytes);
    } catch (const EFCreateError &e) {
        RaiseFileAbort(e, e.Message(), 0);
    }
}

void TMainFrm::SaveScreenShot()
{
    TStatusItem &panel = Item(QStringLiteral("lbSaveScreen"));
    ShowItem(QStringLiteral("lbSaveScreen"), true);
    ArrangeStatusBar();
    if (panel.Panel && panel.Panel->isVisible())
        panel.Panel->repaint();
    struct THide {
        TMainFrm &Form;
        ~THide() { Form.ShowItem(QStringLiteral("lbSaveScreen"), false); }
    } hide{*this};
    const int number = NextScreenshotNumber();
    const QImage bitmap = CaptureScreen();
    QString name = QString::asprintf("scr%05d.png", number);
    SaveBitmap(name, bitmap);
}

void TMainFrm::SaveScreenImage(const QString &name)
{
    const QImage bitmap = CaptureScreen();
    QString fileName = name;
    SaveBitmap(fileName, bitmap);
}

void TMainFrm::PrintScreen()
{
    const QImage bitmap = CaptureScreen();
    try {
        PrintBitmap(bitmap);
    } catch (const Exception &e) {
        // The remote command that asked for the page succeeds without it.
        qCWarning(LcLifecycle) << "printing failed:" << e.Message();
    }
}

QRect TMainFrm::PrintPlacement(int pageWidth, int pageHeight, int dpiX, int dpiY, int bitmapWidth,
                               int bitmapHeight)
{
    if (bitmapWidth <= 0 || bitmapHeight <= 0 || dpiX <= 0 || dpiY <= 0)
        return {};
    constexpr double InchPerCm = 0.3937007874015748;
    const int marginX = static_cast<int>(std::lround(dpiX * InchPerCm));
    const int marginY = static_cast<int>(std::lround(dpiY * InchPerCm));
    int w = pageWidth - 2 * marginX;
    int h = static_cast<int>(
        std::lround(double(w) / dpiX * (double(bitmapHeight) / bitmapWidth) * dpiY));
    const int printable = pageHeight - 2 * marginY;
    if (h > printable) {
        h = printable;
        w = static_cast<int>(
            std::lround(double(h) / dpiY * (double(bitmapWidth) / bitmapHeight) * dpiX));
    }
    return QRect(marginX, marginY, w, h);
}

void TMainFrm::PrintBitmap(const QImage &bitmap)
{
    std::unique_ptr<QPrinter> printer =
        CreatePrinter ? CreatePrinter() : std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (!printer)
        throw EAbort(Translate(QStringLiteral("No printer")));
    QPainter canvas;
    if (!canvas.begin(printer.get()))
        throw EAbort(Translate(QStringLiteral("The printer cannot print")));
    const QRect r = PrintPlacement(printer->width(), printer->height(), printer->logicalDpiX(),
                                   printer->logicalDpiY(), bitmap.width(), bitmap.height());
    if (!r.isEmpty())
        StretchDrawBitmap(canvas, r.left(), r.top(), bitmap, r.height(), r.width());
    if (!canvas.end())
        throw EAbort(Translate(QStringLiteral("The printer cannot print")));
}

void TMainFrm::StretchDrawBitmap(QPainter &canvas, int x, int y, const QImage &bitmap, int height,
                                 int width)
{
    canvas.drawImage(QRect(x, y, width, height), bitmap);
}

int TMainFrm::NextFreeScreenshotNumber(const QStringList &names)
{
    std::vector<bool> taken(LastScreenshotNumber + 1, false);
    int next = 0;
    for (const QString &name : names) {
        if (name.size() < 8)
            continue;
        const QStringView digits = QStringView(name).mid(3, 5);
        if (!std::all_of(digits.begin(), digits.end(),
                         [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }))
            continue;
        const int m = digits.toInt();
        if (m <= LastScreenshotNumber)
            taken[static_cast<std::size_t>(m)] = true;
        next = std::max(next, m + 1);
    }
    if (next <= LastScreenshotNumber)
        return next;
    // Numbering would run past the last number: reuse the lowest free one
    // rather than overwrite an existing screenshot.
    for (int i = 0; i <= LastScreenshotNumber; ++i)
        if (!taken[static_cast<std::size_t>(i)])
            return i;
    throw EAbort(Translate(QStringLiteral("No free screenshot name")));
}
