// The readable export of a calibration and its import.

#include "CalibrFixture.h"
#include "FastIni.h"
#include "Numbers.h"

#include <QFile>
#include <QTemporaryDir>

namespace
{

// Checks the text form of a calibration: how numbers are written, what an export puts into the
// file, and which parts of a file an import accepts. The tests share one file name in a temporary
// directory and either export to it or write its bytes by hand before importing. Frequencies are
// in Hz in the file and in MHz in the calibration, and only the first three terms of entry 0 are
// carried.
class TCalibrIniTest : public TCalibrTest
{
protected:
    // A file that cannot be opened reads as empty, so it shows up as a failed comparison in the
    // test.
    QByteArray Read(const QString &name)
    {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Opening for writing drops the earlier content, and without text mode the line ends stay
    // exactly as given.
    void Write(const QString &name, const QByteArray &bytes)
    {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QTemporaryDir Dir;
    // Members are initialized in the order they are declared, so Dir has to stay above Name, which
    // is built from its path.
    QString Name = Dir.filePath(QStringLiteral("u.cal"));
};

// Rounding to the given number of digits comes first and the form is chosen afterwards:
// 999999999.5 rounds to 1000000000, ten digits where nine are allowed, and becomes 1E09. Small
// values are written out down to 0.00001 and take an exponent below that, with at least two
// exponent digits.
TEST_F(TCalibrIniTest, NumbersInTheGeneralFormat)
{
    const struct {
        double value;
        int digits;
        const char *text;
    } cases[] = {
        {2e-7, 9, "2E-07"},
        {0.5, 9, "0.5"},
        {1, 9, "1"},
        {0, 9, "0"},
        {-0.25, 9, "-0.25"},
        {1e-5, 9, "0.00001"},
        {9.99e-6, 9, "9.99E-06"},
        {123456789, 9, "123456789"},
        {1234567890, 9, "1.23456789E09"},
        {1e9, 12, "1000000000"},
        {1.0 / 3, 9, "0.333333333"},
        {-1.5e20, 9, "-1.5E20"},
        {999999999.5, 9, "1E09"},
        {2.5e-123, 9, "2.5E-123"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormatGeneralDigits(c.value, c.digits), QLatin1String(c.text)) << c.value;
}

TEST_F(TCalibrIniTest, ExportWritesTheSectionAndOneLinePerPoint)
{
    TCalibr cal;
    cal.CorrType[0] = 2;
    cal.DateText = QStringLiteral("04/03/2026 05:06");
    cal.KitLabel = QStringLiteral("Kit");
    cal.Header.IFBW = 3000;
    // Given in MHz: 1000 is written as 1000000000. Points 0 and 2 keep the terms of a new table,
    // hence their "1 0 0 0 0 0".
    cal.CalRange = TCalRange::CreateFromFrequencies(2, {1000, 2000, 3000}, 0);
    cal.CalRange->Point(1)->SetTerm0(0, {2e-7, 0.5});
    cal.CalRange->Point(1)->SetTerm1(0, {-1, 0});
    cal.CalRange->Point(1)->SetTerm2(0, {0.125, -3e-12});
    const QString section = QStringLiteral("Channel1\\Correction\\11");
    cal.ExportToIni(Name, section, QStringLiteral("High"));
    // A data line holds the frequency and then the real and imaginary parts of ER, ED and ES. The
    // expected text takes over the line ends found in the file, so both kinds pass.
    EXPECT_EQ(QString::fromUtf8(Read(Name)),
              QStringLiteral("[Channel1\\Correction\\11]\n"
                             "CorName=RO\n"
                             "DataTime=04/03/2026 05:06\n"
                             "KitLabel=Kit\n"
                             "CalIFBW=3000\n"
                             "Power=High\n"
                             "CalPoints=3\n"
                             "\n"
                             "[Channel1\\Correction\\11\\Data]\n"
                             "1000000000 1 0 0 0 0 0\n"
                             "2000000000 2E-07 0.5 -1 0 0.125 -3E-12\n"
                             "3000000000 1 0 0 0 0 0\n"
                             "\n")
                  .replace(QLatin1Char('\n'),
                           QString::fromLatin1(Read(Name).contains("\r\n") ? "\r\n" : "\n")));

    // Without a table: five keys and no data section; the old file is gone.
    TCalibr empty;
    empty.ExportToIni(Name, QStringLiteral("System\\Correction\\11"), QStringLiteral("Low"));
    TFastIni ini(Name);
    QStringList keys, sections;
    ini.ReadSection(QStringLiteral("System\\Correction\\11"), keys);
    ini.ReadSections(sections);
    EXPECT_EQ(keys, (QStringList{"CorName", "DataTime", "KitLabel", "CalIFBW", "Power"}));
    EXPECT_EQ(sections, QStringList{QStringLiteral("System\\Correction\\11")});

    // The factory section is not a channel's: the import changes nothing.
    int changes = 0;
    cal.OnChange = [&](void *) { ++changes; };
    EXPECT_FALSE(cal.ImportFromIni(Name));
    EXPECT_FALSE(cal.ImportFromIni(Dir.filePath(QStringLiteral("missing.cal"))));
    EXPECT_EQ(changes, 0);
    // A failed import leaves the table of the earlier calibration in place.
    EXPECT_EQ(cal.CalRange->Count(), 3);
}

TEST_F(TCalibrIniTest, ImportTakesTheFirstChannelAndTheLinesUpToTheFirstBadOne)
{
    // Channel0 stands after Channel2 in the file and still wins, so the channel number decides and
    // not the position. Spaces and semicolons both separate values. The line with nan ends the
    // reading, so the valid 4E9 line after it is not taken.
    Write(Name, "[Channel2\\Correction\\11]\nCorName=RS\n\n"
                "[Channel0\\Correction\\11]\nCorName=ro\nDataTime=d\nKitLabel=k\n\n"
                "[Channel0\\Correction\\11\\Data]\n"
                "1E9 0.5 0.25 1 2 3 4\n"
                "2e9;1;2;3;4;5;6\n"
                "3E9 1 2 3 4 5 nan\n"
                "4E9 1 2 3 4 5 6\n\n"
                "[Channel2\\Correction\\11\\Data]\n5E9 1 2 3 4 5 6\n");
    TCalibr cal;
    // Leftovers in both entries, which a successful import has to clear.
    cal.CorrType[1] = 3;
    cal.Measured[1][0] = true;
    int changes = 0;
    cal.OnChange = [&](void *) { ++changes; };
    ASSERT_TRUE(cal.ImportFromIni(Name));
    EXPECT_GE(changes, 1);
    EXPECT_EQ(cal.CorrType[0], 0); // "ro" is not "RO"
    EXPECT_EQ(cal.CorrType[1], 0);
    EXPECT_FALSE(cal.Measured[1][0]);
    EXPECT_EQ(cal.DateText, QStringLiteral("d"));
    EXPECT_EQ(cal.KitLabel, QStringLiteral("k"));
    EXPECT_EQ(cal.Frequencies, (std::vector<double>{1000, 2000}));
    ASSERT_EQ(cal.CalRange->Count(), 2);
    const TCalPoint &p = *cal.CalRange->Point(1);
    ExpectNear(p.ER[0], {1, 2}, 0);
    ExpectNear(p.ED[0], {3, 4}, 0);
    ExpectNear(p.ES[0], {5, 6}, 0);
    // Terms the file does not carry are zero after an import, not the one that a new table has for
    // its tracking.
    for (TComplex z : {p.ET[0], p.ER[1], p.ED[1], p.ES[1], p.ET[1]})
        ExpectNear(z, {0, 0}, 0);

    // Names of every type come back as their codes.
    for (int type : {1, 2, 3, 4, 5, 6}) {
        TCalibr typed;
        typed.CorrType[0] = type;
        typed.ExportToIni(Name, QStringLiteral("Channel3\\Correction\\11"), QString());
        ASSERT_TRUE(cal.ImportFromIni(Name));
        EXPECT_EQ(cal.CorrType[0], type);
        EXPECT_EQ(cal.CalRange->Count(), 0);
    }
}

// Sends one calibration through stream, text, stream and back. Only ER, ED and ES of entry 0 have
// to arrive.
TEST_F(TCalibrIniTest, StreamAndIniCarryTheSameSlotZeroTerms)
{
    TCalibr cal;
    cal.CorrType[0] = 2;
    cal.KitLabel = QStringLiteral("Набор");
    cal.CalRange = TCalRange::CreateFromFrequencies(2, {1.5, 2.25, 6000}, 0);
    for (int i = 0; i < 3; ++i) {
        cal.CalRange->Point(i)->SetTerm0(0, {2e-7, 0.5});
        cal.CalRange->Point(i)->SetTerm1(0, {0.5, -2e-7});
        cal.CalRange->Point(i)->SetTerm2(0, {i * 0.25, 1});
        // The sevens stand in terms the text form has no column for; they must come back as zero.
        cal.CalRange->Point(i)->SetTerm3(0, {7, 7});
        cal.CalRange->Point(i)->SetTerm0(1, {7, 7});
    }
    QByteArray stream;
    ASSERT_TRUE(cal.WriteToStream(stream));
    TCalibr fromStream;
    ASSERT_TRUE(fromStream.ReadFromStream(stream));
    fromStream.ExportToIni(Name, QStringLiteral("Channel0\\Correction\\11"),
                           QStringLiteral("High"));
    // The middle point: 2.25 MHz is 2250000 Hz, and its ES is 1 * 0.25 with imaginary part 1.
    EXPECT_TRUE(Read(Name).contains("2250000 2E-07 0.5 0.5 -2E-07 0.25 1"));

    TCalibr fromIni;
    ASSERT_TRUE(fromIni.ImportFromIni(Name));
    EXPECT_EQ(fromIni.KitLabel, QStringLiteral("Набор"));
    QByteArray again;
    ASSERT_TRUE(fromIni.WriteToStream(again));
    TCalibr back;
    ASSERT_TRUE(back.ReadFromStream(again));
    ASSERT_EQ(back.CalRange->Count(), 3);
    for (int i = 0; i < 3; ++i) {
        const TCalPoint &p = *back.CalRange->Point(i);
        // The frequency was converted to Hz and back, so the last bits may differ; the terms are
        // not converted and have few digits, so they must match exactly.
        EXPECT_DOUBLE_EQ(p.Frequency, cal.CalRange->Point(i)->Frequency);
        ExpectNear(p.ER[0], {2e-7, 0.5}, 0);
        ExpectNear(p.ED[0], {0.5, -2e-7}, 0);
        ExpectNear(p.ES[0], {i * 0.25, 1}, 0);
        for (TComplex z : {p.ET[0], p.ER[1], p.ED[1], p.ES[1], p.ET[1]})
            ExpectNear(z, {0, 0}, 0);
    }
}

} // namespace
