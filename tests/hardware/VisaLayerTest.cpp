// The VISA-shaped layer without a VISA library: its reply scanning and
// formatting, resource patterns, the socket backend against the fake meter
// behind an alias, and the usbtmc look-up in a fake sysfs folder.

#include "VisaLayer.h"
#include "FakeScpiMeter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

namespace
{

TEST(VisaFormat, ScanTable)
{
    using V = std::vector<TVisaValue>;
    // Values holds what was read before a failure too: "A,B" lacks its third field, yet both
    // earlier ones are returned. A width cuts the field (%3 takes "abc" of "abcdef"), an empty
    // field is a failure, and %*T swallows the rest even if nothing is left. 1e400 does not fit a
    // double and is refused. %d fails although the reply is a number: integers are read with %ld.
    const struct {
        const char *Reply;
        const char *Format;
        bool Ok;
        V Values;
    } cases[] = {
        {"Keysight Technologies,U8481A,MY123,A1.02",
         "%100[^,],%100[^,],%100[^,]%*T",
         true,
         {std::string("Keysight Technologies"), std::string("U8481A"), std::string("MY123")}},
        {"R&S,NRP18T,1",
         "%100[^,],%100[^,],%100[^,]%*T",
         true,
         {std::string("R&S"), std::string("NRP18T"), std::string("1")}},
        {"A,B", "%100[^,],%100[^,],%100[^,]%*T", false, {std::string("A"), std::string("B")}},
        {"abcdef,x", "%3[^,]", true, {std::string("abc")}},
        {",x", "%100[^,]", false, {}},
        {"+1.5E-03", "%le", true, {1.5e-3}},
        {"  -10.25 dBm", "%le", true, {-10.25}},
        {"1e400", "%le", false, {}},
        {"--1", "%le", false, {}},
        {"", "%le", false, {}},
        {"33", "%ld", true, {33L}},
        {"0 trailing", "%ld%*T", true, {0L}},
        {"-7", "%ld", true, {-7L}},
        {"x1", "%ld", false, {}},
        {"1", "%d", false, {}},
        {"1", "%100[x]", false, {}},
    };
    for (const auto &c : cases) {
        // Fresh for each case, so values of an earlier reply cannot pass for this one's.
        V values;
        EXPECT_EQ(VisaScanText(c.Reply, c.Format, values), c.Ok) << c.Reply << " / " << c.Format;
        EXPECT_EQ(values, c.Values) << c.Reply << " / " << c.Format;
    }
}

// %le writes six decimals and a point whatever the locale, since an instrument would not
// understand a decimal comma; %% becomes a single percent sign.
TEST(VisaFormat, WritesExponentNotationWithoutLocale)
{
    std::string text;
    ASSERT_TRUE(VisaFormatText(":FREQ %le;:INIT;*OPC\n", {1e9}, text));
    EXPECT_EQ(text, ":FREQ 1.000000e+09;:INIT;*OPC\n");
    ASSERT_TRUE(VisaFormatText("DF %le 100%%\n", {-2.5e-7}, text));
    EXPECT_EQ(text, "DF -2.500000e-07 100%\n");
    // Two conversions with one value fail instead of sending half a command.
    EXPECT_FALSE(VisaFormatText("%le %le", {1.0}, text));
    EXPECT_FALSE(VisaFormatText("%s", {}, text));
}

TEST(VisaLayer, ResourcePatterns)
{
    // Here ? stands for one character, while * and + repeat what precedes them: ?* is any run of
    // characters, and B+ needs at least one B, so GPIBB0 matches and GPI0 does not. Case is
    // ignored, and the whole name must match, which rules out the one ending in RAW.
    const struct {
        const char *Pattern;
        const char *Name;
        bool Match;
    } cases[] = {
        {"USB?*INSTR", "USB0::0x2A8D::0x0101::MY1::INSTR", true},
        {"USB?*INSTR", "usb0::0x2a8d::0x0101::my1::instr", true},
        {"USB?*INSTR", "GPIB0::7::INSTR", false},
        {"USB?*INSTR", "USB0::0x2A8D::0x0101::MY1::RAW", false},
        {"GPIB+0::7::INSTR", "GPIBB0::7::INSTR", true},
        {"GPIB+0::7::INSTR", "GPI0::7::INSTR", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(VisaPatternMatch(c.Pattern, c.Name), c.Match) << c.Pattern << " " << c.Name;
}

// Gives each test a layer that cannot reach real instruments: the VISA library is switched off and
// both usbtmc folders point into a temporary directory, where they do not exist until AddUsbtmc
// makes them.
class TVisaLayerTest : public testing::Test
{
protected:
    TVisaLayerTest()
    {
        Layer.UseLibrary = false;
        Layer.UsbtmcClassFolder = Dir.filePath(QStringLiteral("class"));
        Layer.UsbtmcDeviceFolder = Dir.filePath(QStringLiteral("dev"));
        // 5000 ms becomes 1 s; the time-out case shortens it further.
        Layer.TimeoutScale = 0.2;
        // EXPECT and not ASSERT, because a fatal assertion returns from its function, which a
        // constructor does not allow.
        EXPECT_EQ(Layer.OpenDefaultRM(&Rm), VI_SUCCESS);
    }

    // Imitates one sysfs entry. The id files lie beside the "device" folder, so a path through
    // device/.. finds them, much as the real link leads to an interface whose parent holds the
    // ids. An empty ordinary file takes the place of the device node.
    void AddUsbtmc(const QString &entry, const char *vendor, const char *product,
                   const char *serial)
    {
        const QString folder = Layer.UsbtmcClassFolder + "/" + entry;
        ASSERT_TRUE(QDir().mkpath(folder + "/device"));
        ASSERT_TRUE(QDir().mkpath(Layer.UsbtmcDeviceFolder));
        for (const auto &[name, value] :
             {std::pair{"idVendor", vendor}, {"idProduct", product}, {"serial", serial}}) {
            QFile file(folder + "/" + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // sysfs attributes end with a newline, which must not become part of the id or serial.
            file.write(QByteArray(value) + "\n");
        }
        QFile device(Layer.UsbtmcDeviceFolder + "/" + entry);
        ASSERT_TRUE(device.open(QIODevice::WriteOnly));
    }

    // Declared before Layer, so the folder is still there while the layer is destroyed.
    QTemporaryDir Dir;
    TVisaLayer Layer;
    ViSession Rm = 0;
};

TEST_F(TVisaLayerTest, AliasedSocketQueriesAndFinds)
{
    TFakeScpiMeter meter;
    // Both aliases lead to the same meter, but only the first matches the USB pattern, hence the
    // count of 1 below.
    Layer.AddAlias("USB0::0x2A8D::0x0101::MY1::INSTR", meter.Resource());
    Layer.AddAlias("GPIB0::7::INSTR", meter.Resource());

    ViFindList list = 0;
    ViUInt32 count = 0;
    std::string first;
    ASSERT_EQ(Layer.FindRsrc(Rm, "USB?*INSTR", &list, &count, first), VI_SUCCESS);
    EXPECT_EQ(count, 1u);
    // Aliases are listed in upper case, down to the 0X, so a caller must not compare them with the
    // text it registered.
    EXPECT_EQ(first, "USB0::0X2A8D::0X0101::MY1::INSTR");
    std::string next;
    EXPECT_NE(Layer.FindNext(list, next), VI_SUCCESS);

    ViSession vi = 0;
    // The lower-case spelling opens the same alias.
    ASSERT_EQ(Layer.Open(Rm, "usb0::0x2a8d::0x0101::my1::instr", 0, 0, &vi), VI_SUCCESS);
    std::vector<TVisaValue> values;
    ASSERT_EQ(Layer.Queryf(vi, "*IDN?\n", "%100[^,],%100[^,],%100[^,]%*T", values), VI_SUCCESS);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(std::get<std::string>(values[1]), "U8481A");
    ASSERT_EQ(Layer.Write(vi, "X1\n"), VI_SUCCESS);
    std::string reply;
    // A reply longer than the buffer is cut there; the rest stays.
    ASSERT_EQ(Layer.Read(vi, 3, reply), VI_SUCCESS);
    // The meter's answer is "-10.00" and a newline: three characters are taken here, and the next
    // read gets the other four.
    EXPECT_EQ(reply, "-10");
    ASSERT_EQ(Layer.Read(vi, 256, reply), VI_SUCCESS);
    EXPECT_EQ(reply, ".00\n");

    // Nothing answers: the handle's time-out, scaled.
    Layer.TimeoutScale = 0.02;
    // 5000 ms x 0.02 = 100 ms; the new scale also acts on the session already open.
    meter.SetSilent(true);
    EXPECT_EQ(Layer.Queryf(vi, "FETC?\n", "%le", values), VI_ERROR_TMO);
    meter.SetSilent(false);
    Layer.TimeoutScale = 0.2;
    // This reply arrives in time but is no number, so the error is about the format and not a
    // time-out.
    meter.SetGarbage("\x01\xfe");
    EXPECT_EQ(Layer.Queryf(vi, "FETC?\n", "%le", values), VI_ERROR_INV_FMT);
    meter.SetGarbage("");
    // Comes last of the failures, because it costs the connection that the others need.
    meter.SetDropOn("FETC?");
    EXPECT_EQ(Layer.Queryf(vi, "FETC?\n", "%le", values), VI_ERROR_CONN_LOST);

    // Closing the resource manager closes its sessions.
    EXPECT_EQ(Layer.Close(Rm), VI_SUCCESS);
    EXPECT_EQ(Layer.Write(vi, "X1\n"), VI_ERROR_INV_OBJECT);
    // The find list belongs to the resource manager as well, so its handle is gone too.
    EXPECT_EQ(Layer.Close(list), VI_ERROR_INV_OBJECT);
}

TEST_F(TVisaLayerTest, ResourcesWithoutABackendAreNotFound)
{
    ViSession vi = 0;
    // With no library, alias or device file, none of these has a way to be opened. Port 0 and a
    // port written in hex are turned down with the same code.
    for (const char *name :
         {"GPIB0::7::INSTR", "TCPIP0::127.0.0.1::0::SOCKET", "TCPIP0::127.0.0.1::0x10::SOCKET",
          "ASRL1::INSTR", "", "USB0::0x2A8D::0x0101::MY1::INSTR"})
        EXPECT_EQ(Layer.Open(Rm, name, 0, 0, &vi), VI_ERROR_RSRC_NFOUND) << name;
    ViFindList list = 0;
    // Starts at 7 to show that a search without a result sets the count to 0.
    ViUInt32 count = 7;
    std::string first;
    EXPECT_EQ(Layer.FindRsrc(Rm, "USB?*INSTR", &list, &count, first), VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(count, 0u);
    // The same name gave "not found" with a valid manager, so the session handle is checked before
    // the name.
    EXPECT_EQ(Layer.Open(Rm + 100, "GPIB0::7::INSTR", 0, 0, &vi), VI_ERROR_INV_OBJECT);
}

TEST_F(TVisaLayerTest, UsbtmcDevicesBySysfsIds)
{
    AddUsbtmc(QStringLiteral("usbtmc0"), "0aad", "0137", "100001");
    AddUsbtmc(QStringLiteral("usbtmc1"), "2a8d", "0101", "MY5");
    // "zzzz" is no hex number: the entry is passed over, and the search below counts 2 of the 3
    // devices.
    AddUsbtmc(QStringLiteral("usbtmc2"), "zzzz", "0101", "BAD");
    EXPECT_EQ(Layer.UsbtmcDevicePath("USB0::0x2A8D::0x0101::MY5::INSTR"),
              Layer.UsbtmcDeviceFolder + "/usbtmc1");
    // Ids may also be decimal, 2733 = 0x0AAD and 311 = 0x0137, and the board number may be missing
    // and an interface number added.
    EXPECT_EQ(Layer.UsbtmcDevicePath("USB::2733::311::100001::0::INSTR"),
              Layer.UsbtmcDeviceFolder + "/usbtmc0");
    EXPECT_TRUE(Layer.UsbtmcDevicePath("USB0::0x2A8D::0x0101::MY6::INSTR").isEmpty());
    EXPECT_TRUE(Layer.UsbtmcDevicePath("USB0::0x2A8D::0x0101::MY5::RAW").isEmpty());

    ViFindList list = 0;
    ViUInt32 count = 0;
    std::string first;
    ASSERT_EQ(Layer.FindRsrc(Rm, "USB?*INSTR", &list, &count, first), VI_SUCCESS);
    EXPECT_EQ(count, 2u);
    // A device's name is built from its ids with upper-case hex digits behind a lower-case 0x, and
    // it can be handed to Open as it is.
    EXPECT_EQ(first, "USB0::0x0AAD::0x0137::100001::INSTR");
    ViSession vi = 0;
    EXPECT_EQ(Layer.Open(Rm, first, 0, 0, &vi), VI_SUCCESS);
    EXPECT_EQ(Layer.Close(vi), VI_SUCCESS);
}

} // namespace
