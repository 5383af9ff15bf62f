// The trace: history window rows, the trace file's lines and where it may be written.

#include "cacheapi_trace.h"
#include "frmProgrammverlauf.h"
#include "ProgramVariant.h"

#include "platform/testing/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace orbisk;
using cacheapi::verlauf_schreib;
using client::history_window;
using namespace platform::testing;

QByteArray trace_file_contents()
{
    QFile f(cacheapi::trace_file_path());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString trace_folder() { return QFileInfo(cacheapi::trace_file_path()).path(); }

int mode_of(const QString& path)
{
    struct stat st {};
    // lstat reports a symbolic link's own mode rather than its target's, so a link planted in
    // place of the folder or file shows up in the result. Masking with 07777 keeps the permission,
    // setuid, setgid and sticky bits, and a missing path gives -1.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// A history row's three cells joined by "|".
std::string row(int r)
{
    const auto& list = *history_window()->Verlauf;
    return (list.cell_text(r, 1) + u'|' + list.cell_text(r, 2) + u'|' + list.cell_text(r, 3)).toStdString();
}

// Writes the entries "Schritt 1" up to "Schritt count", each with an empty third part and the same
// level.
void write_entries(int count, std::uint8_t level = 0)
{
    for (int i = 1; i <= count; ++i)
        verlauf_schreib(QStringLiteral("FMServer.ctList_Click"), QStringLiteral("Schritt %1").arg(i),
                        QString(), level);
}

TEST(TraceLog, HistoryKeepsTheLatestHundredEntriesNewestFirst)
{
    // 101 entries against a window of 100 rows: the oldest, "Schritt 1", falls out. Row 0 holds
    // the newest, "Schritt 101", and row 99 holds "Schritt 2".
    write_entries(101);

    auto& list = *history_window()->Verlauf;
    EXPECT_EQ(list.row_count(), 100);
    EXPECT_EQ(row(0), "FMServer.ctList_Click|Schritt 101|");
    EXPECT_EQ(row(99), "FMServer.ctList_Click|Schritt 2|");
    EXPECT_FALSE(history_window()->isVisible()) << "the first entry loads the window hidden";
}

TEST(TraceLog, EachPartHasItsOwnColumnEvenWithSeparatorsInside)
{
    // The semicolons and the line feed inside the third part stay in its one cell and split
    // nothing.
    verlauf_schreib("cacheapi.CacheFehlermeldung", "Lesen Kopf", "Fehler #5 a;b\nc", 0);

    EXPECT_EQ(row(0), "cacheapi.CacheFehlermeldung|Lesen Kopf|Fehler #5 a;b\nc");
}

TEST(TraceLog, LevelTwoHundredFiftyFiveGoesToTheFileOnly)
{
    // The 100 entries at level 254 fill the window. The following level 255 entry must leave row 0
    // at "Schritt 100" while still being written to the file.
    write_entries(100, 254);
    verlauf_schreib("FMPass.Form_Load", "Nur Datei", "", 255);

    EXPECT_EQ(history_window()->Verlauf->row_count(), 100);
    EXPECT_EQ(row(0), "FMServer.ctList_Click|Schritt 100|");
    const QList<QByteArray> lines = trace_file_contents().split('\n');
    // 101 written lines give 102 pieces. Splitting on the line feed alone leaves each piece ending
    // in the carriage return, which is why the checks expect a trailing "\r".
    ASSERT_EQ(lines.size(), 102);  // the last is what follows the final line feed
    EXPECT_TRUE(lines[99].endsWith(";Schritt 100;;254\"\r"));
    EXPECT_TRUE(lines[100].endsWith(";FMPass.Form_Load;Nur Datei;;255\"\r"));
}

TEST(TraceLog, FileLinesAreQuotedUtf8WithCrLf)
{
    // The stamp is day.month.year, then the time, then the month and the seconds without leading
    // zeros. Here month 12 and second 5 give ".125"; later, month 1 and second 41 give ".141". The
    // milliseconds (250) do not appear.
    fake_clock().set_now(QDateTime(QDate(2026, 12, 17), QTime(9, 7, 5, 250)));
    verlauf_schreib("cacheapi.CacheFehlermeldung", "Anmelden", "Fehler #6 Kein Zugriff für Müller", 0);
    fake_clock().set_now(QDateTime(QDate(2027, 1, 4), QTime(23, 59, 41)));
    verlauf_schreib("FMPass.BUOk_Click", "Start", "", 40);

    // Each line is one quoted field list separated by ";" with the level last, and an empty third
    // part leaves two adjacent semicolons. The umlauts must arrive as UTF-8.
    EXPECT_EQ(trace_file_contents().toStdString(),
              "\"17.12.26 09:07:05.125;cacheapi.CacheFehlermeldung;Anmelden;"
              "Fehler #6 Kein Zugriff für Müller;0\"\r\n"
              "\"04.01.27 23:59:41.141;FMPass.BUOk_Click;Start;;40\"\r\n");
}

TEST(TraceLog, TimeStampRepeatsMonthAndSecondsWithoutLeadingZeros)
{
    const struct {
        QDateTime time;
        const char* stamp;
    } cases[] = {
        {QDateTime(QDate(2026, 3, 2), QTime(8, 0, 5)), "02.03.26 08:00:05.35"},
        {QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59, 999)), "31.12.99 23:59:59.1259"},
        {QDateTime(QDate(2030, 1, 1), QTime(0, 0)), "01.01.30 00:00:00.10"},
        {QDateTime(QDate(2026, 10, 9), QTime(12, 30, 10)), "09.10.26 12:30:10.1010"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cacheapi::trace_time_stamp(c.time), c.stamp) << c.time.toString().toStdString();
}

TEST(TraceLog, FolderAndFileArePrivateToTheUser)
{
    // Clearing the process mask means the 0700 and 0600 checked below come from the trace code
    // itself; a restrictive umask could otherwise produce them by accident.
    const mode_t old_mask = ::umask(0);
    verlauf_schreib("P", "S", "", 0);
    ::umask(old_mask);

    // The folder sits directly under the temporary folder and carries the user's numeric id.
    EXPECT_EQ(trace_folder(), temp_dir() + "/orbisk-" + QString::number(::getuid()));
    EXPECT_EQ(mode_of(trace_folder()), 0700);
    EXPECT_EQ(mode_of(cacheapi::trace_file_path()), 0600);
}

// A trace folder or file that is not the user's own private one is never written to, and the
// entry still reaches the history window.
TEST(TraceLog, UnusableFolderOrFileWritesNothingAndRaisesNothing)
{
    const struct {
        const char* name;
        bool root_only;  // only root can give a folder away
        // prepare builds the unusable state at the trace folder's path; elsewhere is a second
        // folder a link may point into.
        std::function<void(const QString& folder, const QString& elsewhere)> prepare;
    } cases[] = {
        {"folder is a link to a folder of the user", false,
         [](const QString& folder, const QString& elsewhere) {
             QDir().mkpath(elsewhere);
             ::chmod(QFile::encodeName(elsewhere).constData(), 0700);
             // The folder is replaced by a link to a private folder of the same user, so only the
             // link itself makes it unusable.
             QFile::link(elsewhere, folder);
         }},
        {"folder is a file", false,
         [](const QString& folder, const QString&) {
             QFile f(folder);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         }},
        {"folder can be written by others", false,
         [](const QString& folder, const QString&) {
             QDir().mkpath(folder);
             ::chmod(QFile::encodeName(folder).constData(), 0777);
         }},
        {"folder belongs to another user", true,
         [](const QString& folder, const QString&) {
             QDir().mkpath(folder);
             ::chmod(QFile::encodeName(folder).constData(), 0700);
             // Giving the folder to a different numeric owner needs root, hence root_only.
             ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
         }},
        {"trace file is a link", false,
         [](const QString& folder, const QString& elsewhere) {
             QDir().mkpath(folder);
             ::chmod(QFile::encodeName(folder).constData(), 0700);
             QDir().mkpath(elsewhere);
             QFile target(elsewhere + "/Tavelund.nlt");
             ASSERT_TRUE(target.open(QIODevice::WriteOnly));
             // The folder is proper, but the trace file inside it is a link to an empty file
             // elsewhere; writing through the link would grow that target.
             QFile::link(target.fileName(), folder + "/Tavelund.nlt");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Root-only cases are skipped silently for other users rather than failing.
        if (c.root_only && ::geteuid() != 0)
            continue;
        const QString folder = trace_folder();
        const QString elsewhere = temp_dir() + "/elsewhere";
        c.prepare(folder, elsewhere);

        verlauf_schreib("P", c.name, "", 0);

        EXPECT_EQ(row(0), std::string("P|") + c.name + "|");
        // A missing file also reports size 0, so these checks pass whether the file was never made
        // or was made and left empty.
        EXPECT_EQ(QFileInfo(elsewhere + "/Tavelund.nlt").size(), 0);
        EXPECT_EQ(QFileInfo(folder + "/Tavelund.nlt").size(), 0);

        // Cleanup runs from inside out. First the file or link in the folder goes, then the folder
        // if it is a link or plain file, then a real folder with whatever is left. This way each
        // case starts with nothing at the trace path.
        QFile::remove(folder + "/Tavelund.nlt");
        QFile::remove(folder);
        QDir(folder).removeRecursively();
        QDir(elsewhere).removeRecursively();
    }
}

TEST(TraceLog, MissingTemporaryFolderReachesOnlyTheHistoryWindow)
{
    const QString missing = temp_dir() + "/missing";
    // Pointing TMPDIR at a folder that does not exist must neither create it nor fall back to an
    // orbisk folder at the file system root.
    qputenv("TMPDIR", QFile::encodeName(missing));

    verlauf_schreib("P", "ohne Temp", "", 0);

    EXPECT_EQ(history_window()->Verlauf->row_count(), 1);
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_FALSE(QFileInfo::exists("/orbisk-" + QString::number(::getuid())));
}

TEST(TraceLog, CloseBoxHidesTheWindowAndKeepsItsRows)
{
    write_entries(3);
    auto& window = *history_window();
    window.show_modeless(nullptr);
    ASSERT_TRUE(window.isVisible());

    // Closing by the user hides the window instead of unloading it, so it stays loaded and keeps
    // its rows for the next show.
    user_close(window);
    run_pending_events();

    ASSERT_TRUE(history_window().if_loaded());
    EXPECT_FALSE(window.isVisible());
    history_window()->show_modeless(nullptr);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.Verlauf->row_count(), 3);
    EXPECT_EQ(row(0), "FMServer.ctList_Click|Schritt 3|");
}

TEST(TraceLog, UnloadFromCodeProceeds)
{
    write_entries(1);

    // unload returns true, and the object goes away only once pending events have run, which is
    // why the emptiness check comes after run_pending_events.
    EXPECT_TRUE(history_window()->unload());
    run_pending_events();

    EXPECT_EQ(history_window().if_loaded(), nullptr);
}

TEST(TraceLog, OwnConsumptionProgramKeepsNoTrace)
{
    // In this variant neither the window nor the trace folder may be created by an entry.
    client::ScopedProgramVariant variant(client::ProgramVariant::OwnConsumption);

    verlauf_schreib("P", "S", "", 0);

    EXPECT_EQ(history_window().if_loaded(), nullptr);
    EXPECT_FALSE(QFileInfo::exists(trace_folder()));
}

TEST(TraceLog, OlderBuildKeepsTheTraceToo)
{
    client::ScopedProgramVariant variant(client::ProgramVariant::ReturnsOlderBuild);

    verlauf_schreib("P", "S", "", 0);

    EXPECT_EQ(history_window()->Verlauf->row_count(), 1);
    EXPECT_FALSE(trace_file_contents().isEmpty());
}

// Renders the window; with ORBISK_SCREENSHOT_DIR set, the picture is kept there to look at.
TEST(TraceLog, ListFillsTheWindowAndRenders)
{
    verlauf_schreib("FMPass.Form_Load", "Start", "", 40);
    verlauf_schreib("FMServer.ctList_Click", "Start/Ende", "", 0);
    verlauf_schreib("cacheapi.CacheFehlermeldung", "Lesen Verbindungsdaten",
                    "Fehler #5001 <UNDEFINED> Verbindung getrennt", 0);
    verlauf_schreib("FMPass.BUOk_Click", "Ende", "", 40);
    auto& window = *history_window();
    window.show_modeless(nullptr);
    window.resize(760, 240);

    // The list must cover the whole client area after the resize. The grabbed image is larger than
    // the window by the device pixel ratio on high-density screens.
    EXPECT_EQ(window.Verlauf->geometry(), window.rect());
    const QImage picture = window.grab().toImage();
    EXPECT_EQ(picture.size(), window.size() * picture.devicePixelRatio());
    const QString dir = qEnvironmentVariable("ORBISK_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        picture.save(dir + "/frmProgrammverlauf.png");
}

}  // namespace
