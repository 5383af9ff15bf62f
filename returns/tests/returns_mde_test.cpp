// The import from the mobile data entry device: the path and line rules as tables, and the
// import against the test server with the stand-in transfer program orbisk-mde-transfer (good
// lines, refused articles, decimal quantities, a cut-off line, an empty file, the refusals before
// the start, a program that cannot start, fails, never finishes, is cancelled or is slow).

#include "ReturnsFixture.h"

#include "positions/FMMdeWarten.h"
#include "positions/FMPos.h"
#include "positions/PosMde.h"

#include "platform/ProgramStart.h"
#include "platform/testing/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

using namespace orbisk;
using namespace orbisk::returns;
using namespace orbisk::returns::positions;
using namespace orbisk::platform::testing;
using platform::StartedProgram;

namespace {

// ---- rules --------------------------------------------------------------------------------------

TEST(MdeRegeln, DataPathAndSemaphore)
{
    const struct {
        const char* data;
        bool ok;
        const char* semaphor;
    } cases[] = {
        {"C:\\a.txt", true, "C:\\a.sw"},
        {"C:\\MDE\\Zaehlung.TXT", true, "C:\\MDE\\Zaehlung.sw"},
        {"/tmp/mde/Daten.Txt", true, "/tmp/mde/Daten.sw"},
        {"/tmp/a.txt.txt", true, "/tmp/a.sw"},  // up to the first ".txt"
        {"a.txt", false, ""},
        {"/a.txt", false, ""},                  // ".txt" at position 3
        {"/tmp/daten.csv", false, ""},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        const QString data = QString::fromLatin1(c.data);
        EXPECT_EQ(mde_datenpfad_ok(data), c.ok) << c.data;
        if (c.ok) {
            EXPECT_EQ(mde_semaphor(data), QString::fromLatin1(c.semaphor)) << c.data;
        }
    }
}

TEST(MdeRegeln, LineFields)
{
    const struct {
        const char* zeile;
        const char* artikel;
        const char* menge;
    } cases[] = {
        {"MDE01;20261217;0001; 12 34 56 ;2.5;ST", "123456", "2.5"},
        {";;;123;2,5", "123", "2"},    // a decimal comma ends the number
        {";;;123; 1 2 ", "123", "12"}, // blanks go first
        {";;;123;", "123", "0"},       // no number is 0
        {";;;123;abc", "123", "0"},
        {";;;;3", "", "3"},
        {"MDE01;20261217;00", "", "0"}, // cut off
        {"keine Felder", "", "0"},
    };
    for (const auto& c : cases) {
        const MdeZeile z = mde_zeile(QString::fromLatin1(c.zeile));
        EXPECT_EQ(z.artikel, QString::fromLatin1(c.artikel)) << c.zeile;
        EXPECT_EQ(z.menge.to_string(), Dezimal::parse(c.menge).to_string()) << c.zeile;
    }
}

// ---- the import with the stand-in transfer program ----------------------------------------------

// A program that has already run to its end when the import first looks.
class Gelaufen : public StartedProgram {
public:
    Gelaufen(State s, int code, QString fehler) : s_(s), code_(code), fehler_(std::move(fehler)) {}
    State state() override { return s_; }
    int exit_code() const override { return code_; }
    QString error_text() const override { return fehler_; }
    void stop() override {}

private:
    State s_;
    int code_;
    QString fehler_;
};

// The real start, remembering whether the import stopped the program.
class Beobachtet : public StartedProgram {
public:
    Beobachtet(std::unique_ptr<StartedProgram> echt, bool& gestoppt) : echt_(std::move(echt)), gestoppt_(gestoppt) {}
    State state() override { return echt_->state(); }
    int exit_code() const override { return echt_->exit_code(); }
    QString error_text() const override { return echt_->error_text(); }
    void stop() override
    {
        gestoppt_ = true;
        echt_->stop();
        // The test goes on only once the program is gone.
        QElapsedTimer t;
        t.start();
        while (echt_->state() == State::running && t.elapsed() < 10000)
            QThread::msleep(5);
    }

private:
    std::unique_ptr<StartedProgram> echt_;
    bool& gestoppt_;
};

class MdeTest : public ::testing::Test, public returns::testing::ReturnsHarness {
protected:
    enum class Start { synchron, echt };

    void SetUp() override
    {
        mde_einrichten();
        QDir().mkpath(temp_dir() + QStringLiteral("/mde"));
        data = temp_dir() + QStringLiteral("/mde/Zaehlung.TXT");
        semaphor = temp_dir() + QStringLiteral("/mde/Zaehlung.sw");
        starten(Start::synchron);
    }
    void TearDown() override { platform::set_start_watched_hook({}); }

    // How the transfer program is started: run to its end before the import looks, or for real.
    void starten(Start art)
    {
        platform::set_start_watched_hook([this, art](const QString& p, const QStringList& a) {
            gestartet << QStringList{p} + a;
            if (art == Start::echt) {
                // The real start is reached with the hook off, which destroys this lambda: only
                // copies are used after it.
                MdeTest* self = this;
                const QString program = p;
                const QStringList argumente = a;
                platform::set_start_watched_hook({});
                auto echt = platform::start_watched_program(program, argumente);
                self->starten(Start::echt);
                return std::unique_ptr<StartedProgram>(std::make_unique<Beobachtet>(std::move(echt), self->gestoppt));
            }
            QProcess q;
            q.setProcessChannelMode(QProcess::ForwardedChannels);
            q.start(p, a);
            if (!q.waitForStarted() || !q.waitForFinished(30000))
                return std::unique_ptr<StartedProgram>(
                    std::make_unique<Gelaufen>(StartedProgram::State::failed, 0, q.errorString()));
            return std::unique_ptr<StartedProgram>(std::make_unique<Gelaufen>(
                q.exitStatus() == QProcess::NormalExit ? StartedProgram::State::finished : StartedProgram::State::failed,
                q.exitCode(), q.errorString()));
        });
    }

    // The settings "MDEPar": the stand-in with its options, writing the data file.
    void parameter(const QString& optionen)
    {
        einstellen(QStringLiteral("\"%1\" %2 \"%3\"").arg(QStringLiteral(MDE_TRANSFER_PATH), optionen, data), data);
    }
    void einstellen(const QString& prog, const QString& daten)
    {
        platform::settings::save(QStringLiteral("Malvorin"), QStringLiteral("MDEPar"), QStringLiteral("Prog"), prog);
        platform::settings::save(QStringLiteral("Malvorin"), QStringLiteral("MDEPar"), QStringLiteral("Data"), daten);
    }

    std::unique_ptr<FMPos> editor_auf_neuem_beleg()
    {
        FMStart& w = load(QStringLiteral("EXP"), QStringLiteral("Retouren-Exp1"));
        advance_ms(10);
        id = neuer_beleg(w);
        auto e = std::make_unique<FMPos>(state, w);
        e->load();
        advance_ms(12);
        return e;
    }

    // The answer Yes to "MDE Import Starten" of the next "Pos MDE".
    void ja_zum_import()
    {
        ExpectedBox frage;
        frage.text = QStringLiteral("MDE Import Starten");
        frage.answer = MsgAnswer::yes;
        frage.title = QString::fromLatin1(mde_titel);
        expect_box(frage);
    }

    static ExpectedBox box_mit(const QString& teil, MsgIcon icon)
    {
        ExpectedBox b;
        b.text = teil;
        b.text_contains = true;
        b.icon = icon;
        b.title = QString::fromLatin1(mde_titel);
        return b;
    }

    // Article and quantity of each stored position, in position order.
    QStringList positionen()
    {
        QStringList out;
        for (int pos = 1; pos <= 20; ++pos) {
            const QString satz = m(QStringLiteral("S P0=$G(^MALVP(%1,%2))").arg(id).arg(pos));
            if (!satz.isEmpty())
                out << QStringLiteral("%1 %2:%3").arg(pos).arg(satz.section(QLatin1Char('`'), 3, 3),
                                                         satz.section(QLatin1Char('`'), 15, 15));
        }
        return out;
    }

    QString data, semaphor, id;
    QList<QStringList> gestartet;
    bool gestoppt = false;
};

// Accepted lines become positions with consecutive numbers; a refused article, a decimal quantity
// for an article without decimals and a cut-off line are named once at the end, nothing else lost.
TEST_F(MdeTest, ImportsAcceptedLinesAndNamesTheOthers)
{
    auto e = editor_auf_neuem_beleg();
    const QStringList journal_vorher = journal();
    parameter(QStringLiteral("--article 900001:12 --article 4009000000016:2 --article 999999:1 --article 900004:x "
                             "--article 900001:2.5 --article 900009:1.5 --article 900011:1 --broken "
                             "--article 40090000000169:1 --article 900003:99999999999999999999999999.5 "
                             "--article 900003:-5 --article 900003:0 --article 900004:1000000000 "
                             "--article 900003:") + QString(70, u'9'));
    QFile::remove(semaphor);
    QFile alt(semaphor);  // a semaphore of an earlier import is deleted before the start
    ASSERT_TRUE(alt.open(QIODevice::WriteOnly));
    alt.close();

    ja_zum_import();
    expect_box(QStringLiteral("Artikel nicht aktiv"));  // the lookup's own message
    expect_box(box_mit(QStringLiteral("3 von 14 Zeilen als Positionen übernommen"), MsgIcon::warning));
    e->ctToolBar1->click_button(FMPos::tb_mde);
    ASSERT_EQ(gestartet.size(), 1);
    EXPECT_EQ(gestartet[0].last(), data);

    // The article number of the EAN; the 1.5 of an article with decimals. A quantity that is no
    // positive number the field holds, and a code longer than the article field, are named.
    EXPECT_EQ(positionen(), (QStringList{"1 900001:12", "2 900001:2", "3 900009:1.5"}));
    const QString text = boxes().back().text;
    for (const char* teil : {"Zeile 3: Artikel 999999 abgelehnt", "Zeile 4: Artikel 900004, Menge x: keine positive Menge",
                             "Zeile 5: Artikel 900001, Menge 2.5: der Artikel hat keine Nachkommastellen",
                             "Zeile 7: Artikel 900011 abgelehnt",
                             "Zeile 8: Artikelnummer 40090000000169 ist länger als 13 Zeichen",
                             "Zeile 9: Artikel 900003, Menge 99999999999999999999999999.5: zu groß für das Mengenfeld",
                             "Zeile 10: Artikel 900003, Menge -5: keine positive Menge",
                             "Zeile 11: Artikel 900003, Menge 0: keine positive Menge",
                             "Zeile 12: Artikel 900004, Menge 1000000000: zu groß für das Mengenfeld",
                             "Zeile 13: Artikel 900003, Menge 9999", "Zeile 14: keine Artikelnummer"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(teil))) << teil << "\n" << text.toStdString();
    EXPECT_TRUE(text.contains(data));
    EXPECT_EQ(e->Lipos->row_count(), 3);
    EXPECT_NE(e->Lipos->title(), "Warenwert excl. = 0,00 EUR");
    EXPECT_EQ(journal().mid(journal_vorher.size()), (QStringList{"900001 12", "900001 2", "900009 1.5"}));
    EXPECT_FALSE(e->zustand().mde_laeuft);
    EXPECT_TRUE(QFileInfo::exists(data) && QFileInfo::exists(semaphor));  // both stay

    // A second import adds to the first, from the next position number on; a permission refusal
    // shows the lookup's message.
    m(QStringLiteral("S $P(^MALVPARA(1),\"`\",3)=8"));  // loose goods need group 8: EXP has 7
    parameter(QStringLiteral("--article 900002:1 --article 900003:4"));
    ja_zum_import();
    expect_box(QStringLiteral("Berechtigung für diesen Artikel zu gering"));
    expect_box(box_mit(QStringLiteral("Zeile 1: Artikel 900002 abgelehnt"), MsgIcon::warning));
    e->ctToolBar1->click_button(FMPos::tb_mde);
    EXPECT_EQ(positionen().last(), "4 900003:4");
}

// A save that fails stops the import: the lines before it stay stored, the rest are named.
TEST_F(MdeTest, AFailedSaveStopsTheImportAndKeepsWhatWasStored)
{
    auto e = editor_auf_neuem_beleg();
    // Another workstation has stored position 2 meanwhile.
    m(QStringLiteral("S ^MALVP(%1,2)=\"1`2``900003\",^MALVP(%1,2,\"BEZ1\")=\"von Kasse 2\"").arg(id));
    parameter(QStringLiteral("--article 900001:1 --article 900004:2 --article 900009:3"));
    ja_zum_import();
    ExpectedBox fehler;
    fehler.text = QStringLiteral("FMPos.pos_speichern");
    fehler.text_contains = true;
    expect_box(fehler);
    expect_box(box_mit(QStringLiteral("Ab Zeile 2: nicht gespeichert"), MsgIcon::warning));
    e->ctToolBar1->click_button(FMPos::tb_mde);
    EXPECT_TRUE(boxes().back().text.startsWith(QStringLiteral("1 von 3 Zeilen"))) << boxes().back().text.toStdString();
    EXPECT_EQ(positionen(), (QStringList{"1 900001:1", "2 900003:"}));
}

TEST_F(MdeTest, AnEmptyFileStoresNothingAndSaysSo)
{
    auto e = editor_auf_neuem_beleg();
    parameter(QStringLiteral("--empty"));
    ja_zum_import();
    expect_box(box_mit(QStringLiteral("enthält keine Positionen"), MsgIcon::information));
    e->ctToolBar1->click_button(FMPos::tb_mde);
    EXPECT_TRUE(positionen().isEmpty());
    EXPECT_EQ(e->Lipos->row_count(), 0);
}

// Nothing starts after "Nein", with settings that name no program or no usable data file, or for
// a return type that requires a delivery-note number on every position.
TEST_F(MdeTest, RefusalsBeforeTheStart)
{
    const QString stand_in = QStringLiteral(MDE_TRANSFER_PATH);
    const struct {
        const char* name;
        QString prog, data;
        bool ls_pflicht;
        MsgAnswer antwort;
        const char* meldung;
    } cases[] = {
        {"Nein", stand_in, data, false, MsgAnswer::no, nullptr},
        {"no program", QString(), data, false, MsgAnswer::yes, "Kein MDE-Programmfile in Parameter hinterlegt"},
        {"no data", stand_in, QString(), false, MsgAnswer::yes, "Kein MDE-Datenfile in Parameter hinterlegt"},
        {"'.txt' too early", stand_in, QStringLiteral("a.txt"), false, MsgAnswer::yes,
         "Kein MDE-Datenfile in Parameter hinterlegt"},
        {"delivery note", stand_in, data, true, MsgAnswer::yes,
         "Der Retourtyp verlangt eine Lieferschein-Nummer je Position: MDE-Import nicht möglich"},
    };
    auto e = editor_auf_neuem_beleg();
    for (const auto& c : cases) {
        einstellen(c.prog, c.data);
        state.beleg.ls_pflicht = c.ls_pflicht;
        ExpectedBox frage;
        frage.text = QStringLiteral("MDE Import Starten");
        frage.answer = c.antwort;
        expect_box(frage);
        if (c.meldung)
            expect_box(box_mit(QString::fromUtf8(c.meldung), MsgIcon::error));
        e->ctToolBar1->click_button(FMPos::tb_mde);
        EXPECT_TRUE(gestartet.isEmpty()) << c.name;
        EXPECT_TRUE(positionen().isEmpty()) << c.name;
    }
}

// A modified position asks first; "Nein" keeps it in sight and starts nothing.
TEST_F(MdeTest, TheDiscardQuestionComesFirst)
{
    auto e = editor_auf_neuem_beleg();
    parameter(QString());
    e->TXTNotiz->setText(QStringLiteral("noch nicht gespeichert"));
    ASSERT_TRUE(e->geaendert());
    expect_box(QStringLiteral("Änderungen wirklich verwerfen"), MsgAnswer::no);
    e->ctToolBar1->click_button(FMPos::tb_mde);
    EXPECT_FALSE(e->Frame1->isHidden());
    EXPECT_TRUE(e->geaendert());
    EXPECT_TRUE(gestartet.isEmpty());
}

// A program that cannot start, ends with an error or ends without its semaphore ends the import
// with a message, without a wait.
TEST_F(MdeTest, AFailedTransferProgramEndsTheImport)
{
    const QString stand_in = QStringLiteral(MDE_TRANSFER_PATH);
    const struct {
        const char* name;
        Start start;
        QString prog;
        const char* meldung;
    } cases[] = {
        {"missing program", Start::echt, temp_dir() + QStringLiteral("/gibt-es-nicht \"") + data + '"',
         "Das MDE-Programm kann nicht gestartet werden"},
        {"missing program, run to its end", Start::synchron, QStringLiteral("/gibt/es/nicht"),
         "Das MDE-Programm kann nicht gestartet werden"},
        {"fails", Start::synchron, stand_in + QStringLiteral(" --fail=3 \"") + data + '"',
         "Das MDE-Programm hat mit Fehler 3 geendet"},
        {"empty command", Start::synchron, QStringLiteral("\"\""), "Das MDE-Programm kann nicht gestartet werden"},
    };
    auto e = editor_auf_neuem_beleg();
    for (const auto& c : cases) {
        starten(c.start);
        einstellen(c.prog, data);
        ja_zum_import();
        expect_box(box_mit(QString::fromUtf8(c.meldung), MsgIcon::error));
        e->ctToolBar1->click_button(FMPos::tb_mde);
        EXPECT_TRUE(positionen().isEmpty()) << c.name;
        EXPECT_TRUE(script().modal_shown().empty()) << c.name;
    }
}

// A program that never finishes: the wait looks once a second, shows how long it has waited, and
// ends at the time limit, stopping the program. Or the user cancels it, by button or close box.
TEST_F(MdeTest, ANeverEndingProgramMeetsTheTimeLimitOrIsCancelled)
{
    auto e = editor_auf_neuem_beleg();
    starten(Start::echt);
    parameter(QStringLiteral("--never"));
    const struct {
        const char* name;
        std::function<void(FMMdeWarten&)> aktion;
        const char* meldung;
    } cases[] = {
        {"time limit",
         [](FMMdeWarten& w) {
             advance_ms(qint64(mde_zeitlimit_s - 1) * 1000);
             EXPECT_TRUE(w.is_modal_shown());
             EXPECT_EQ(w.LBZeit->text(), QStringLiteral("Wartezeit: 599 s von höchstens 600 s"));
             advance_ms(1000);
             EXPECT_EQ(w.ergebnis(), MdeWarten::zeitende);
         },
         "nach 600 Sekunden noch keine Daten geliefert"},
        {"Abbrechen",
         [](FMMdeWarten& w) {
             advance_ms(3000);
             w.BUAbbrechen_Click();
         },
         nullptr},
        {"close box", [](FMMdeWarten& w) { user_close(w); }, nullptr},
    };
    for (const auto& c : cases) {
        gestoppt = false;
        ja_zum_import();
        on_modal<FMMdeWarten>(c.aktion);
        if (c.meldung)
            expect_box(box_mit(QString::fromUtf8(c.meldung), MsgIcon::error));
        e->ctToolBar1->click_button(FMPos::tb_mde);
        EXPECT_TRUE(gestoppt) << c.name;
        EXPECT_TRUE(positionen().isEmpty()) << c.name;
        run_pending_events();
    }
}

// The semaphore is the signal: a launcher that ends before the transfer is done is given a grace
// period after its end; a program that ended and leaves no semaphore ends the wait after it.
TEST_F(MdeTest, AProgramThatEndsBeforeItsSemaphoreIsGivenAGracePeriod)
{
    auto e = editor_auf_neuem_beleg();
    starten(Start::echt);
    parameter(QStringLiteral("--launch --delay 1 --article 900003:2"));
    ja_zum_import();
    on_modal<FMMdeWarten>([this](FMMdeWarten& w) {
        QElapsedTimer t;
        t.start();
        while (!QFileInfo::exists(data) && t.elapsed() < 10000)
            QThread::msleep(5);
        advance_ms(1000);
        EXPECT_TRUE(w.is_modal_shown());
        EXPECT_TRUE(w.LBText->text().contains(QStringLiteral("hat geendet"))) << w.LBText->text().toStdString();
        t.restart();
        while (!QFileInfo::exists(semaphor) && t.elapsed() < 10000)
            QThread::msleep(5);
        advance_ms(1000);
        EXPECT_EQ(w.ergebnis(), MdeWarten::daten);
    });
    e->ctToolBar1->click_button(FMPos::tb_mde);
    EXPECT_EQ(positionen(), (QStringList{"1 900003:2"}));

    starten(Start::synchron);
    einstellen(QStringLiteral("true"), data);
    ja_zum_import();
    on_modal<FMMdeWarten>([](FMMdeWarten& w) {
        advance_ms(qint64(mde_nachlauf_s) * 1000);
        EXPECT_TRUE(w.is_modal_shown());
        advance_ms(1000);
        EXPECT_EQ(w.ergebnis(), MdeWarten::programm_ende);
    });
    expect_box(box_mit(QStringLiteral("Zaehlung.sw fehlt auch 30 Sekunden nach seinem Ende"), MsgIcon::error));
    e->ctToolBar1->click_button(FMPos::tb_mde);
    EXPECT_EQ(positionen(), (QStringList{"1 900003:2"}));
}

// A semaphore that cannot be deleted stops the import before anything starts; a data file taken
// over already is taken again only when the user says so.
TEST_F(MdeTest, NoDataFileIsTakenTwice)
{
    auto e = editor_auf_neuem_beleg();
    QDir().mkpath(semaphor + QStringLiteral("/bleibt"));  // a folder: remove() fails
    parameter(QStringLiteral("--article 900003:2"));
    ja_zum_import();
    expect_box(box_mit(QStringLiteral("Die MDE-Signaldatei kann nicht gelöscht werden"), MsgIcon::error));
    e->ctToolBar1->click_button(FMPos::tb_mde);
    EXPECT_TRUE(gestartet.isEmpty());
    EXPECT_TRUE(positionen().isEmpty());
    QDir(semaphor).removeRecursively();

    // The transfer program leaves the file as it was: the second import asks, "Nein" takes nothing.
    parameter(QStringLiteral("--article 900003:2"));
    ja_zum_import();
    e->ctToolBar1->click_button(FMPos::tb_mde);
    ASSERT_EQ(positionen(), (QStringList{"1 900003:2"}));
    const QString gleich = QStringLiteral("touch \"%1\"").arg(semaphor);
    einstellen(gleich, data);
    for (const MsgAnswer antwort : {MsgAnswer::no, MsgAnswer::yes}) {
        ja_zum_import();
        ExpectedBox frage = box_mit(QStringLiteral("Diese MDE-Datei wurde schon übernommen"), MsgIcon::warning);
        frage.answer = antwort;
        expect_box(frage);
        e->ctToolBar1->click_button(FMPos::tb_mde);
    }
    EXPECT_EQ(positionen(), (QStringList{"1 900003:2", "2 900003:2"}));
}

// A slow program: the wait goes on until the semaphore appears, then the lines are read.
TEST_F(MdeTest, ASlowProgramIsWaitedFor)
{
    auto e = editor_auf_neuem_beleg();
    starten(Start::echt);
    parameter(QStringLiteral("--delay 0.2 --article 900003:2 --article 900001:24"));
    ja_zum_import();
    on_modal<FMMdeWarten>([this](FMMdeWarten& w) {
        advance_ms(1000);
        // The program writes the semaphore in real time; the clock moves only when the test says.
        QElapsedTimer t;
        t.start();
        while (!QFileInfo::exists(semaphor) && t.elapsed() < 10000)
            QThread::msleep(5);
        EXPECT_TRUE(w.is_modal_shown());
        advance_ms(1000);
        EXPECT_EQ(w.ergebnis(), MdeWarten::daten);
    });
    e->ctToolBar1->click_button(FMPos::tb_mde);
    EXPECT_FALSE(gestoppt);
    EXPECT_EQ(positionen(), (QStringList{"1 900003:2", "2 900001:24"}));
}

}  // namespace
