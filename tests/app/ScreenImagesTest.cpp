// Images of the graph area: size and header, print colours, file formats,
// automatic names and the placement of the printed page.

#include "ProgramFixture.h"

#include "Exceptions.h"
#include "FileSizeLimit.h"
#include "ViewPropertiesDM.h"

#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <map>

namespace
{

// Compares the three colour channels and ignores alpha, so opaque and transparent greys pass
// alike.
bool IsGrey(QRgb c)
{
    return qRed(c) == qGreen(c) && qGreen(c) == qBlue(c);
}

// The colour most pixels of the image have.
QRgb Dominant(const QImage &image)
{
    // The image must hold at least one pixel, because the largest entry is dereferenced without a
    // check for an empty map. Masking with 0xFFFFFF drops alpha, so 0xFF000000 and 0x00000000
    // count as the same black. On a tie the lower colour value wins, as the map is sorted and
    // max_element returns the first maximum.
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y) & 0xFFFFFF];
    return std::max_element(counts.begin(), counts.end(),
                            [](const auto &a, const auto &b) { return a.second < b.second; })
        ->first;
}

// Returns fewer than n bytes for a short file and none for one that cannot be opened. Comparing
// the result with a non-empty signature therefore also proves that the file exists.
QByteArray Head(const QString &file, int n)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.read(n) : QByteArray();
}

} // namespace

class ScreenImages : public TProgramTest
{
protected:
    // The base set-up runs first because the lines after it already use Form. The clock is fixed
    // so that results don't depend on when the test runs, and a failed wait for sweeps ends the
    // test before its body starts.
    void SetUp() override
    {
        TProgramTest::SetUp();
        Form->Now = [] { return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)); };
        Form->resize(1280, 720);
        ASSERT_TRUE(WaitForSweeps());
    }
};

TEST_F(ScreenImages, HeaderOnlyWithPrintTime)
{
    const QSize area = Form->GraphArea()->size();
    Form->PrintTime = false;
    EXPECT_EQ(Form->CaptureScreen().size(), area);
    Form->PrintTime = true;
    const QImage image = Form->CaptureScreen();
    EXPECT_EQ(image.width(), area.width());
    EXPECT_GT(image.height(), area.height());
    // The header's text sits at the right end of its strip.
    const int header = image.height() - area.height();
    const QImage strip = image.copy(0, 0, image.width(), header);
    // The top left corner serves as the background sample, which works because the text is
    // expected only in the right half.
    const QRgb background = strip.pixel(0, 0);
    // Starting at the full width makes a blank strip fail: with no differing pixel the value stays
    // at strip.width() and the last check needs it to be smaller.
    int leftmost = strip.width();
    for (int y = 0; y < strip.height(); ++y)
        for (int x = 0; x < strip.width(); ++x)
            if (strip.pixel(x, y) != background)
                leftmost = std::min(leftmost, x);
    EXPECT_GT(leftmost, strip.width() / 2);
    EXPECT_LT(leftmost, strip.width());
}

TEST_F(ScreenImages, BlackAndWhiteIsGreyOnlyAndInvertedPrintsOnWhite)
{
    // Kept from before the captures, to show at the end that printing only borrowed the screen's
    // view properties.
    const TColor main0 = ViewProperties->MainColor[0];
    const bool inverse = ViewProperties->InverseColor;
    Form->PrintColor = 2;
    Form->PrintTime = true;
    struct TCase {
        bool Inverted;
        QRgb Background;
    };
    // The backgrounds are written without alpha, to match what Dominant returns and the masked
    // comparison in the pixel loop.
    for (const TCase &c : {TCase{true, 0xFFFFFF}, TCase{false, 0x000000}}) {
        Form->PrintInverted = c.Inverted;
        const QImage image = Form->CaptureScreen().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(Dominant(image), c.Background) << c.Inverted;
        int other = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                // A fatal check, so the first coloured pixel ends the test instead of reporting a
                // failure for each of the many pixels.
                ASSERT_TRUE(IsGrey(p)) << x << "," << y << " " << std::hex << p;
                other += (p & 0xFFFFFF) != c.Background;
            }
        // Traces, grid and text are there, not only background.
        EXPECT_GT(other, 1000);
        if (c.Inverted) {
            EXPECT_TRUE(
                image.save(QStringLiteral(VORM_PICTURE_DIR "/Capture-black-and-white.png")));
        }
    }
    // The screen's colours and change event are back.
    EXPECT_EQ(ViewProperties->MainColor[0], main0);
    EXPECT_EQ(ViewProperties->InverseColor, inverse);
    EXPECT_TRUE(ViewProperties->TopPanelVisible);
    // Shows only that some handler is set, not that it is the same one as before.
    ASSERT_TRUE(static_cast<bool>(ViewProperties->OnChange));
}

TEST_F(ScreenImages, GreyChangesOnlyTheFirstFourColourIndexes)
{
    TViewProperties look(false);
    // Adding i gives each index its own value, so a colour written to the wrong index is noticed.
    // For the main colours the sum carries into the next byte: 0x0000FF + 1 is 0x000100.
    for (int i = 0; i < 8; ++i) {
        look.MainColor[i] = 0x0000FF + i;
        look.AuxColor[i] = 0x00FF00 + i;
        look.MarkerColor[i] = 0xFF0000 + i;
    }
    look.BackgroundColor = 0x102030;
    TMainFrm::ApplyPrintColors(look, 1);
    for (int i = 0; i < 8; ++i) {
        const bool grey = i < 4;
        // The expected greys come from GrayColor itself, so these checks settle which indexes
        // change. The background check below pins an actual number.
        EXPECT_EQ(look.MainColor[i], grey ? GrayColor(0x0000FF + i) : 0x0000FF + i) << i;
        EXPECT_EQ(look.AuxColor[i], grey ? GrayColor(0x00FF00 + i) : 0x00FF00 + i) << i;
        EXPECT_EQ(look.MarkerColor[i], grey ? GrayColor(0xFF0000 + i) : 0xFF0000 + i) << i;
    }
    // The mean of 0x30, 0x20 and 0x10 in every channel.
    EXPECT_EQ(look.BackgroundColor, 0x202020);
    // A colour capture leaves every colour alone.
    TViewProperties same(false);
    // Index 2 is one of those that mode 1 converts.
    const TColor before = same.MainColor[2];
    TMainFrm::ApplyPrintColors(same, 0);
    EXPECT_EQ(same.MainColor[2], before);
}

TEST_F(ScreenImages, FormatFollowsTheExtensionAndOthersAreRefused)
{
    const QString images = Home + QStringLiteral("Image/");
    struct TCase {
        QString Name;
        QString Saved;
        QByteArray Magic;
    };
    // A name without an extension gets .bmp, a bare name lands in the image folder and an absolute
    // path stays where it is. Upper-case extensions select the same format and keep their spelling
    // in the file name.
    const TCase cases[] = {
        {QStringLiteral("plain"), images + QStringLiteral("plain.bmp"), "BM"},
        {QStringLiteral("shot.PNG"), images + QStringLiteral("shot.PNG"), "\x89PNG"},
        {QStringLiteral("shot.bmp"), images + QStringLiteral("shot.bmp"), "BM"},
        {QStringLiteral("photo.jpg"), images + QStringLiteral("photo.jpg"), "\xFF\xD8"},
        {QStringLiteral("photo.JPEG"), images + QStringLiteral("photo.JPEG"), "\xFF\xD8"},
        {Data.path() + QStringLiteral("/there.png"), Data.path() + QStringLiteral("/there.png"),
         "\x89PNG"},
    };
    for (const TCase &c : cases) {
        // SaveBitmap changes its argument to the full path it wrote, so it needs a copy that can
        // be modified.
        QString name = c.Name;
        Form->SaveScreenImage(c.Name);
        EXPECT_EQ(Head(c.Saved, c.Magic.size()), c.Magic) << c.Name.toStdString();
        // Overwrites the picture checked just above. The pixels are left uninitialised because
        // only the resulting name matters here.
        Form->SaveBitmap(name, QImage(4, 4, QImage::Format_RGB32));
        EXPECT_EQ(name, c.Saved);
    }
    for (const char *refused : {"shot.gif", "notes.txt"}) {
        EXPECT_THROW(Form->SaveScreenImage(QLatin1String(refused)), Exception) << refused;
        // The refusal must leave nothing behind, not even an empty file.
        EXPECT_FALSE(QFileInfo::exists(images + QLatin1String(refused))) << refused;
    }
}

// A picture that cannot be written whole leaves the older one of the same
// name as it was, and the message names the file and the reason.
TEST_F(ScreenImages, FailedSaveKeepsTheOldPictureAndSaysWhy)
{
    const QString name = Data.path() + QStringLiteral("/kept.png");
    {
        // The inner scope closes the file, so its bytes are on disk before the size limit applies.
        QFile old(name);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old picture");
    }
    // Stays empty if nothing is thrown, which then fails the check on its text. The checks run
    // after the limited call has returned.
    QString message;
    UnderFileSizeLimit(64, [&] {
        QString target = name;
        try {
            Form->SaveBitmap(target, QImage(200, 200, QImage::Format_RGB32));
        } catch (const Exception &e) {
            message = e.Message();
        }
    });
    EXPECT_TRUE(message.contains(name) && message.contains(QStringLiteral("File too large")))
        << message.toStdString();
    // Asks for more than the 11 bytes of the old content, so anything appended to it would show as
    // well.
    EXPECT_EQ(Head(name, 100), "old picture");
}

TEST_F(ScreenImages, ScreenShotTakesTheNextFreeName)
{
    const QString images = Home + QStringLiteral("Image/");
    QDir().mkpath(images);
    // Numbering goes on from the highest number, not the first gap: with 4 and 10 present the next
    // is 11, though 5 is free. The name with letters has the same length but must not count as a
    // number. Opening for writing is enough to create each empty file.
    for (const char *name : {"scr00004.png", "scr00010.png", "scrABCDE.png"})
        QFile(images + QLatin1String(name)).open(QIODevice::WriteOnly);
    Form->SaveScreenShot();
    EXPECT_EQ(Head(images + QStringLiteral("scr00011.png"), 4), QByteArray("\x89PNG"));
    EXPECT_FALSE(Form->StatusItem(QStringLiteral("lbSaveScreen")).Shown);
}

TEST(PrintPlacement, KeepsTheAspectWithinOneCentimetreMargins)
{
    // Margins: round(dpi / 2.54). Wide images fill the printable width,
    // tall ones the printable height.
    struct TCase {
        // Page and margins are in device dots, with separate resolutions across and down, so the
        // aspect has to be kept in inches. In the 600 x 300 dpi case 4488 dots are 7.48 inches
        // wide, which gives 5.61 inches or 1683 dots of height.
        int PageW, PageH, DpiX, DpiY, BitmapW, BitmapH;
        QRect Expected;
    };
    // The picture starts at the top left margin and is not centred: the tall one keeps x = 236
    // although it uses only 1636 of the 4488 printable dots.
    const TCase cases[] = {
        // A4 at 600 dpi, margins 236: W = 4960 - 472, H = 4488 / 2.
        {4960, 7016, 600, 600, 1000, 500, QRect(236, 236, 4488, 2244)},
        // Tall: H = 7016 - 472 = 6544, W = 6544 / 4 = 1636.
        {4960, 7016, 600, 600, 500, 2000, QRect(236, 236, 1636, 6544)},
        // 600 x 300 dpi, margins 236 and 118: W = 4488,
        // H = 4488 / 600 * 0.75 * 300 = 1683.
        {4960, 3508, 600, 300, 800, 600, QRect(236, 118, 4488, 1683)},
        // Square image on a landscape page: height-bound, 3508 - 472 = 3036.
        {7016, 3508, 600, 600, 100, 100, QRect(236, 236, 3036, 3036)},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(TMainFrm::PrintPlacement(c.PageW, c.PageH, c.DpiX, c.DpiY, c.BitmapW, c.BitmapH),
                  c.Expected)
            << c.PageW << "x" << c.PageH << " " << c.BitmapW << "x" << c.BitmapH;
    // A bitmap without width has no aspect to keep, and the answer is an empty rectangle.
    EXPECT_TRUE(TMainFrm::PrintPlacement(4960, 7016, 600, 600, 0, 10).isEmpty());
}

TEST_F(ScreenImages, PrintScreenPrintsOnePage)
{
    const QString pdf = Data.path() + QStringLiteral("/page.pdf");
    // The lambda refers to the local path, so it may only be called while this test body runs.
    Form->CreatePrinter = [&] {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf);
        return printer;
    };
    Form->PrintScreen();
    EXPECT_EQ(Head(pdf, 5), QByteArray("%PDF-"));
    EXPECT_GT(QFileInfo(pdf).size(), 1000);

    // A printer that cannot start is swallowed: no page, no error.
    Form->CreatePrinter = [&] {
        auto printer = std::make_unique<QPrinter>();
        printer->setOutputFormat(QPrinter::PdfFormat);
        // The parent folders don't exist, so the output file cannot be opened.
        printer->setOutputFileName(Data.path() + QStringLiteral("/missing/folder/x.pdf"));
        return printer;
    };
    EXPECT_NO_THROW(Form->PrintScreen());
}
