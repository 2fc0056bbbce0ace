// State names on the running main window: a state saved from the State page
// or the top bar under any name, with a dot or without, is in the Recall
// State list under a name that leads back to its file, and recalls from
// there; the replace question names the state as it was typed; a state an
// earlier version stored as "y." (the file "y..cfg") is listed, and a recall
// of "y." points at it.
//
// The files expected come from the README's rule: ".cfg" is added only where
// the file part of the name holds no dot.

#include "ProgramFixture.h"
#include "StateScript.h"

#include "Range.h"
#include "RangeViewFrame.h"

#include <QDir>

namespace
{

struct TStateName {
    const char *Typed;
    const char *File; // in the State folder; also the name it is listed under
};

const TStateName StateNamesSaved[] = {
    {"band 2.4 GHz", "band 2.4 GHz"},
    // No dot: ".cfg" is added. Letters that change length in upper case.
    {"bench 1 Größe Ω µ", "bench 1 Größe Ω µ.cfg"},
    {"y.", "y."},
    {"a.b", "a.b"},
    {"tb.", "tb."},
    {"tb.b", "tb.b"},
    // A hidden name is a file of that name too.
    {".hidden", ".hidden"},
};

QString Utf8(const char *text)
{
    return QString::fromUtf8(text);
}

std::string FilesIn(const QString &folder)
{
    QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    files.sort(Qt::CaseInsensitive);
    return files.join(QStringLiteral(" | ")).toStdString();
}

std::string Joined(const QStringList &names)
{
    return names.join(QStringLiteral(" | ")).toStdString();
}

} // namespace

class StateNames : public TProgramTest
{
protected:
    void SetUp() override
    {
        TProgramTest::SetUp();
        ASSERT_TRUE(WaitForSweeps());
        ASSERT_TRUE(PumpUntil([this] { return Form->IsCloseAllowed(); }, 5000));
        Form->show();
        // Every question is answered Yes and kept.
        SetMessageBoxHandler([this](const TMessageBoxRequest &request) {
            Boxes.push_back(request);
            return request.Buttons == mbYesNo ? idYes : idOk;
        });
        StateFolder = Home + QStringLiteral("State/");
    }
    void TearDown() override
    {
        SetModalRunHandler({});
        TProgramTest::TearDown();
    }

    double Start() const { return Form->GetView(0)->GetRange()->MinFrequency; }
    void SetStart(double mhz) { Form->GetView(0)->GetRange()->SetStartFrequency(mhz); }

    QString StateFolder;
};

TEST_F(StateNames, SavedFromThePagesAreListedUnderTheirNamesRecallAndAreAskedAboutAsTyped)
{
    TStateScript states(Form, QStringLiteral(VORM_PICTURE_DIR));
    QStringList expected;
    for (const TStateName &name : StateNamesSaved)
        expected << Utf8(name.File);
    expected.sort(Qt::CaseInsensitive);
    const int count = static_cast<int>(std::size(StateNamesSaved));
    // Each name is saved and recalled on both paths: the first save asks
    // nothing, the second asks before replacing, naming the state as it was
    // typed.
    const TStatePath paths[] = {TStatePath::StatePage, TStatePath::TopBar};
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "first save" : "second save");
        for (int i = 0; i < count; ++i) {
            const TStatePath path = paths[(pass + i) % 2];
            const QString typed = Utf8(StateNamesSaved[i].Typed);
            const QString file = StateFolder + Utf8(StateNamesSaved[i].File);
            SCOPED_TRACE((typed + (path == TStatePath::TopBar ? QStringLiteral(" from the top bar")
                                                              : QStringLiteral(" from the page")))
                             .toStdString());
            SetStart(100 + 100 * pass + 10 * i);
            Boxes.clear();
            ASSERT_TRUE(states.Save(
                path, typed,
                i < 2 ? QStringLiteral("StateNames-save-%1%2.png").arg(pass).arg(i) : QString()))
                << states.Failed();
            EXPECT_TRUE(QFileInfo(file).isFile()) << file.toStdString();
            if (pass == 0) {
                EXPECT_TRUE(Boxes.empty());
            } else {
                ASSERT_EQ(Boxes.size(), 1u);
                EXPECT_EQ(Boxes[0].Text.section(QLatin1Char('\n'), 0, 0).toStdString(),
                          (typed + Translate(QStringLiteral(" already exist."))).toStdString());
                EXPECT_EQ(Boxes[0].Buttons, mbYesNo);
            }
        }
        for (int i = 0; i < count; ++i) {
            const TStatePath path = paths[(pass + i + 1) % 2];
            const QString shown = Utf8(StateNamesSaved[i].File);
            SCOPED_TRACE((shown + (path == TStatePath::TopBar ? QStringLiteral(" from the top bar")
                                                              : QStringLiteral(" from the page")))
                             .toStdString());
            SetStart(50);
            Boxes.clear();
            QStringList listed;
            ASSERT_TRUE(states.Recall(
                path, shown, listed,
                i < 2 ? QStringLiteral("StateNames-recall-%1%2.png").arg(pass).arg(i) : QString()))
                << states.Failed();
            EXPECT_EQ(Joined(listed), Joined(expected));
            EXPECT_TRUE(Boxes.empty());
            EXPECT_EQ(Start(), 100 + 100 * pass + 10 * i);
        }
    }
    // No other file was written.
    EXPECT_EQ(FilesIn(StateFolder), Joined(expected));
}

// A state an earlier version stored as "y." is the file "y..cfg"; beside it
// lie files that are no state a name can reach.
class StateNamesOfEarlierVersions : public StateNames
{
protected:
    std::vector<std::pair<QString, QByteArray>> HomeFiles() const override
    {
        return {
            {QStringLiteral("State/notes.txt"), "notes on the bench\r\n"},
            {QStringLiteral("State/kit.cal"), QByteArray("\x01\x02\x00\x7f[Network analyzer]", 23)},
            // A state's content under a name without a dot: its name
            // would recall "m.cfg".
            {QStringLiteral("State/m"), "[Network analyzer]\r\nChannelLayout=1\r\n"}};
    }
};

TEST_F(StateNamesOfEarlierVersions, AreListedRecallAndARecallOfTheirNamePointsAtThem)
{
    SetStart(345);
    Form->SaveState(StateFolder + QStringLiteral("y..cfg"));
    ASSERT_TRUE(QFileInfo(StateFolder + QStringLiteral("y..cfg")).isFile());
    TStateScript states(Form, QStringLiteral(VORM_PICTURE_DIR));
    const QString missing = QDir(StateFolder).canonicalPath() + QStringLiteral("/y.: ") +
                            Translate(QStringLiteral("No such file or directory"));
    for (const TStatePath path : {TStatePath::StatePage, TStatePath::TopBar}) {
        const bool page = path == TStatePath::StatePage;
        SCOPED_TRACE(page ? "State page" : "top bar");
        SetStart(50);
        Boxes.clear();
        // "y." names the file "y.", which is not there: refused, and the
        // error points at the state of the earlier version.
        QStringList listed;
        ASSERT_TRUE(states.Recall(path, QString(), listed, QString(), QStringLiteral("y.")))
            << states.Failed();
        ASSERT_EQ(Boxes.size(), 1u);
        EXPECT_TRUE(Boxes[0].Text.startsWith(missing)) << Boxes[0].Text.toStdString();
        EXPECT_TRUE(Boxes[0].Text.contains(QStringLiteral("\"y..cfg\"")))
            << Boxes[0].Text.toStdString();
        EXPECT_EQ(Start(), 50);

        Boxes.clear();
        ASSERT_TRUE(
            states.Recall(path, QStringLiteral("y..cfg"), listed,
                          page ? QStringLiteral("StateNames-earlier-version.png") : QString()))
            << states.Failed();
        EXPECT_EQ(Joined(listed), "y..cfg");
        EXPECT_TRUE(Boxes.empty());
        EXPECT_EQ(Start(), 345);
    }
}
