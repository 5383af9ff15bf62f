// The article, supplier and customer searches against the test server: paging at the page
// boundaries, the filters, the supplier search from the article search, the partner searches'
// limits and texts, and paging across the idle close.

#include "FMArtsu.h"
#include "FMKnrsu.h"
#include "FMLnrsu.h"
#include "OrbiskSu.h"
#include "ProgramVariant.h"
#include "cacheapi.h"
#include "cacheapi_login.h"
#include "cacheapi_trace.h"
#include "controls/MaskedFields.h"
#include "controls/ctCombo.h"
#include "controls/ctVList.h"
#include "platform/testing/TestSupport.h"
#include "server/DataFolder.h"
#include "server/routines/SearchIndex.h"
#include "server/store/Store.h"
#include "server/testing/TestServer.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

using namespace orbisk;
using namespace orbisk::platform::testing;
using client::FMArtsu;
using client::FMKnrsu;
using client::FMLnrsu;

namespace {

// Articles and partners of company 1 whose search keys begin with "QQ", which no demo record
// uses, written as the server's own routines write them (record, then its index entry).
class TestData {
public:
    explicit TestData(const orbisk::testing::TestServer& server)
        : store_(store::Connection::open(server::DataFolder{server.data_dir()}.namespace_file()))
    {
    }

    // n articles "<prefix><i>" numbered first, first + 1, ...; description "Artikel <prefix> <i>".
    void articles(const std::string& prefix, int n, int first, const std::string& department = "3")
    {
        write([&] {
            for (int i = 1; i <= n; ++i)
                article(std::to_string(first + i - 1), prefix + three_digits(i),
                        "Artikel " + prefix + " " + std::to_string(i), department);
        });
    }

    void article(const std::string& anr, const std::string& key, const std::string& description,
                 const std::string& department = "3")
    {
        write([&] {
            store_->set("AA", {"1", anr, "1"}, "kurz`" + key + "`1`1`N`J`" + description + "````````````J");
            store_->set("AA", {"1", anr, "2"}, "70001`1`1`1`2`3``" "`" + department + "`1");
            routines::search::index_article(*store_, "1", anr);
        });
    }

    // kind "L" or "K"; group: collective account or customer group.
    void partner(const std::string& kind, const std::string& nr, const std::string& key, const std::string& name,
                 const std::string& street = "Hauptstra~e 1", const std::string& group = "1")
    {
        write([&] {
            store_->set("B", {"1", kind, nr, "1"},
                        key + "`" + name + "`" + street + "`48143`M}nster`" + group + "`0251 1`Herr A`");
            routines::search::index_partner(*store_, "1", kind, nr);
        });
    }

    // Writes whatever f writes in one transaction, however many records that is.
    template <class F>
    void write(F f)
    {
        if (in_transaction_) {
            f();
            return;
        }
        store::Transaction t(*store_, true);
        in_transaction_ = true;
        try {
            f();
        } catch (...) {
            in_transaction_ = false;
            throw;
        }
        in_transaction_ = false;
        t.commit();
    }

private:
    // Keys sort as text: "<prefix>010" before "<prefix>100".
    static std::string three_digits(int i) { return std::string(i < 10 ? "00" : i < 100 ? "0" : "") + std::to_string(i); }

    std::unique_ptr<store::Connection> store_;
    bool in_transaction_ = false;
};

class SearchTest : public ::testing::Test {
protected:
    orbisk::testing::TestServer server;
    cacheapi::Client client;
    TestData data{server};

    void SetUp() override
    {
        OrbiskSu::suche() = {};
        // The login as the program makes it from its start fields: company, branch, user code,
        // password, server, port, namespace.
        client.verbindung.cmdline = QStringList{QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("ADM"),
                                                QStringLiteral("Tavelund-Adm1"), QStringLiteral("127.0.0.1"),
                                                QString::number(server.port()), QStringLiteral("ORBISK"), QString(),
                                                QString()}
                                        .join(u' ');
        ASSERT_TRUE(cacheapi::user_anmeld());
    }

    void TearDown() override { cacheapi::cache_disconnect(); }

    static std::size_t round_trips() { return cacheapi::cache_factory().round_trips(); }
};

// Lets the list's deferred changes and the repaints they cause run out, as the screen would.
void settle(controls::ctVList& list)
{
    for (int i = 0; i < 30; ++i) {
        QCoreApplication::processEvents();
        list.viewport()->repaint();
    }
}

QString shown(controls::ctVList& list, int row, int column)
{
    return list.model()->index(row - 1, column - 1).data().toString();
}

// Scrolls down as a user would until the search has ended.
void scroll_to_the_end(FMArtsu& w)
{
    for (int i = 0; i < 30 && !OrbiskSu::suche().arsu_ende; ++i) {
        w.ARTSULI->scrollToBottom();
        settle(*w.ARTSULI);
    }
}

// The list holds n hits, numbered from first on in order.
void expect_hits(FMArtsu& w, int n, int first)
{
    EXPECT_EQ(w.ARTSULI->row_count(), n);
    for (int r = 1; r <= n; ++r)
        EXPECT_EQ(OrbiskSu::suche().arsu_liste[r].anr, QString::number(first + r - 1)) << r;
}

void search_articles(FMArtsu& w, const QString& text)
{
    w.SKBEZ->setText(text);
    w.BUSuch_Click();
    settle(*w.ARTSULI);
}

}  // namespace

// Pages of four: the list stays half a page ahead until a short page ends the search, which makes
// the last hit current. A page is fetched only when the list shows a row beyond the hits loaded.
TEST_F(SearchTest, ArticlePagingEndsAtEachPageBoundary)
{
    struct Case {
        const char* prefix;
        int hits;
        int rows_after_first_page;
        int pages;
    };
    const Case cases[] = {
        {"QQNULL", 0, 0, 1},
        {"QQVIER", 4, 6, 2},
        {"QQSIEBEN", 7, 6, 2},
        {"QQACHT", 8, 6, 3},
    };
    int first = 900000;
    for (const Case& c : cases) {
        data.articles(c.prefix, c.hits, first);
        first += 100;
    }

    on_modal<FMArtsu>([&](FMArtsu& w) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.prefix);
            const std::size_t before = round_trips();
            w.SKBEZ->setText(QString::fromLatin1(c.prefix));
            w.BUSuch_Click();
            EXPECT_EQ(w.ARTSULI->row_count(), c.rows_after_first_page);
            settle(*w.ARTSULI);
            EXPECT_EQ(w.ARTSULI->row_count(), c.hits);
            EXPECT_EQ(w.ARTSULI->current_row(), c.hits);
            EXPECT_EQ(OrbiskSu::suche().arsu_anz, c.hits);
            EXPECT_EQ(round_trips() - before, std::size_t(c.pages));
            for (int r = 1; r <= c.hits; ++r) {
                EXPECT_EQ(shown(*w.ARTSULI, r, 2), QStringLiteral("Artikel %1 %2").arg(c.prefix).arg(r));
                EXPECT_EQ(shown(*w.ARTSULI, r, 3), QStringLiteral("3"));
            }
        }
        // The last hit is current: a double click chooses it.
        w.ARTSULI_DblClick();
    });
    EXPECT_EQ(OrbiskSu::qx_ar_su(), QStringLiteral("900307"));
}

TEST_F(SearchTest, ArticleRowsAlternateTheirBackColour)
{
    data.articles("QQFARBE", 3, 900000);
    on_modal<FMArtsu>([&](FMArtsu& w) {
        search_articles(w, QStringLiteral("QQFARBE"));
        const QAbstractItemModel& m = *w.ARTSULI->model();
        EXPECT_EQ(m.index(0, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(255, 255, 180));
        EXPECT_EQ(m.index(1, 2).data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::white));
        EXPECT_EQ(m.index(2, 1).data(Qt::BackgroundRole).value<QColor>(), QColor(255, 255, 180));
        w.close();
    });
    EXPECT_EQ(OrbiskSu::qx_ar_su(), QString());
}

// Only the rows the list shows are fetched; scrolling down fetches the rest, in order.
TEST_F(SearchTest, ArticleSearchFetchesOnlyWhatTheListShows)
{
    data.articles("QQVIELE", 200, 910000);
    on_modal<FMArtsu>([&](FMArtsu& w) {
        search_articles(w, QStringLiteral("QQVIELE"));
        EXPECT_LT(OrbiskSu::suche().arsu_anz, 30);
        EXPECT_FALSE(OrbiskSu::suche().arsu_ende);
        // Each jump to the bottom shows rows beyond the hits loaded: they fetch pages, and every
        // row shown then holds its hit.
        for (int jump = 0; jump < 6 && !OrbiskSu::suche().arsu_ende; ++jump) {
            w.ARTSULI->scrollToBottom();
            settle(*w.ARTSULI);
            const int last = std::min<int>(OrbiskSu::suche().arsu_anz, w.ARTSULI->row_count());
            for (int r = w.ARTSULI->rowAt(0) + 1; r <= last; ++r)
                EXPECT_EQ(shown(*w.ARTSULI, r, 1), QString::number(910000 + r - 1)) << r;
        }
        scroll_to_the_end(w);
        expect_hits(w, 200, 910000);
        w.close();
    });
    OrbiskSu::qx_ar_su();
}

// The connection closes after 60 s without server work; the next page still comes, from the
// server's cursor kept under the login.
TEST_F(SearchTest, PagingGoesOnAfterTheIdleClose)
{
    data.articles("QQPAUSE", 60, 920000);
    on_modal<FMArtsu>([&](FMArtsu& w) {
        search_articles(w, QStringLiteral("QQPAUSE"));
        const int loaded = OrbiskSu::suche().arsu_anz;
        ASSERT_GT(loaded, 0);
        ASSERT_LT(loaded, 60);
        advance_ms(61000);
        EXPECT_FALSE(cacheapi::cache_factory().IsConnected());
        scroll_to_the_end(w);
        EXPECT_TRUE(cacheapi::cache_factory().IsConnected());
        expect_hits(w, 60, 920000);
        w.close();
    });
    OrbiskSu::qx_ar_su();
}

TEST_F(SearchTest, SearchTextBecomesASearchKeyWithItsQuotesIntact)
{
    data.article("930001", "QQ\"ZOLL", "Zollstock 2 m");
    data.article("930002", "QQMUELLER", "M}llereimer");
    on_modal<FMArtsu>([&](FMArtsu& w) {
        search_articles(w, QStringLiteral("qq\"z"));
        ASSERT_EQ(w.ARTSULI->row_count(), 1);
        EXPECT_EQ(shown(*w.ARTSULI, 1, 1), QStringLiteral("930001"));
        // Enter clicks "Suchen" with the focus still in the field: the text is converted anyway.
        w.SKBEZ->setText(QStringLiteral("QQMÜLLER"));
        w.SKBEZ->setFocus();
        QTest::keyClick(w.SKBEZ, Qt::Key_Return);
        settle(*w.ARTSULI);
        EXPECT_EQ(w.SKBEZ->text(), QStringLiteral("QQMUELLER"));
        ASSERT_EQ(w.ARTSULI->row_count(), 1);
        EXPECT_EQ(shown(*w.ARTSULI, 1, 1), QStringLiteral("930002"));
        w.close();
    });
    OrbiskSu::qx_ar_su();
}

TEST(SearchCommands, FirstPageCommandQuotesEveryArgument)
{
    EXPECT_EQ(OrbiskSu::getarf_befehl("A\"B", "12", "", "70001", "3", "J", ""),
              R"(D GETARF^QXCLSU("A""B","12","","70001","3","J",""))");
    EXPECT_EQ(OrbiskSu::suchbegriff(QStringLiteral("Größe ßäöü x")), QStringLiteral("GROESSE SSAEOEUE X"));
    EXPECT_EQ(OrbiskSu::suchbegriff(QStringLiteral("ÄÄÄÄÄÄÄÄÄÄ")), QStringLiteral("AEAEAEAEAEAEAEAEAE"));
    const OrbiskSu::arsu_satz satz = OrbiskSu::set_arsu_satz(QStringLiteral("4711`Hammer`3"));
    EXPECT_EQ(satz.anr, QStringLiteral("4711"));
    EXPECT_EQ(satz.bez, QStringLiteral("Hammer"));
    EXPECT_EQ(satz.abtnr, QStringLiteral("3"));
}

TEST_F(SearchTest, GroupCombosComeFromTheServer)
{
    on_modal<FMArtsu>([&](FMArtsu& w) {
        ASSERT_GT(w.SHGRP->item_count(), 1);
        EXPECT_EQ(w.SHGRP->item_text(0), QString());
        EXPECT_GT(w.SABTNR->item_count(), 1);
        EXPECT_EQ(w.SAKTIV->currentText(), QStringLiteral("J"));
        EXPECT_EQ(w.SGEL->currentText(), QString());

        w.SHGRP->set_current_index(1);
        w.SHGRP_Click();
        EXPECT_GT(w.SUGRP->item_count(), 1);
        EXPECT_EQ(w.SUGRP->item_text(0), QString());

        // A main group that is not among the items empties the sub-groups without asking the server.
        const std::size_t before = round_trips();
        w.SHGRP->set_text(QStringLiteral("99999"));
        w.SHGRP_Click();
        EXPECT_EQ(w.SUGRP->item_count(), 0);
        EXPECT_EQ(round_trips(), before);
        w.close();
    });
    OrbiskSu::qx_ar_su();
}

// The own-consumption program's group and department boxes are plain combos "code text"; the
// code still chooses the sub-groups and goes into the search.
TEST_F(SearchTest, OwnConsumptionGroupCombosReadCodeAndText)
{
    client::ScopedProgramVariant selvan(client::ProgramVariant::OwnConsumption);
    on_modal<FMArtsu>([&](FMArtsu& w) {
        ASSERT_GT(w.SHGRP->item_count(), 1);
        EXPECT_EQ(w.SHGRP->item_text(0), QString());
        const QString hg = w.SHGRP->item_text(1);
        EXPECT_TRUE(hg.contains(u' ')) << hg.toStdString();
        EXPECT_TRUE(w.SABTNR->item_text(1).contains(u' '));
        w.SHGRP->set_current_index(1);
        w.SHGRP_Click();
        ASSERT_GT(w.SUGRP->item_count(), 1);
        EXPECT_TRUE(w.SUGRP->item_text(1).startsWith(QStringLiteral("1 ")));
        w.close();
    });
    OrbiskSu::qx_ar_su();
}

// Home in the supplier field opens the supplier search; its answer goes into the field as it is,
// even when empty, and a chosen supplier's name is read.
TEST_F(SearchTest, HomeKeyInTheSupplierFieldOpensTheSupplierSearch)
{
    data.partner("L", "880001", "QQHEIMLIEF", "M}ller & S|hne");
    on_modal<FMArtsu>([&](FMArtsu& w) {
        on_modal<FMLnrsu>([](FMLnrsu& l) {
            l.SKBEZ->setText(QStringLiteral("QQHEIM"));
            l.BUSuch_Click();
            settle(*l.LNRSULI);
            l.LNRSULI->set_current_row(1);
            l.LNRSULI_DblClick();
        });
        QTest::keyClick(w.SLNR, Qt::Key_Home);
        EXPECT_EQ(w.SLNR->text(), QStringLiteral("880001"));
        EXPECT_EQ(w.LBEZ->text(), QStringLiteral("Müller & Söhne"));

        on_modal_close<FMLnrsu>();
        w.SLNR_KeyUp(36);
        EXPECT_EQ(w.SLNR->text(), QString());
        EXPECT_EQ(w.LBEZ->text(), QStringLiteral("Müller & Söhne"));

        // The push button does the same.
        on_modal<FMLnrsu>([](FMLnrsu& l) {
            l.SKBEZ->setText(QStringLiteral("QQHEIM"));
            l.BUSuch_Click();
            l.LNRSULI->set_current_row(1);
            l.LNRSULI_DblClick();
        });
        w.Suchen_Click();
        EXPECT_EQ(w.SLNR->text(), QStringLiteral("880001"));

        // Enter on a number nobody has empties the name.
        w.SLNR->setText(QStringLiteral("1"));
        w.SLNR_KeyUp(13);
        EXPECT_EQ(w.LBEZ->text(), QString());
        w.close();
    });
    OrbiskSu::qx_ar_su();
    EXPECT_EQ(script().modal_shown().size(), 4u);
}

TEST_F(SearchTest, PartnerSearchShowsAtMost500Hits)
{
    data.write([&] {
        for (int i = 1; i <= 600; ++i)
            data.partner("L", std::to_string(800000 + i), "QQVIEL" + std::to_string(1000 + i),
                         "Lieferant " + std::to_string(i));
    });
    on_modal<FMLnrsu>([&](FMLnrsu& l) {
        l.SKBEZ->setText(QStringLiteral("QQVIEL"));
        l.BUSuch_Click();
        EXPECT_EQ(l.LNRSULI->row_count(), 500);
        EXPECT_EQ(OrbiskSu::suche().lnrsu_liste[500].nr, QStringLiteral("800500"));
        l.LNRSULI->set_current_row(500);
        l.LNRSULI_DblClick();
    });
    EXPECT_EQ(OrbiskSu::qx_lnr_su(), QStringLiteral("800500"));
}

TEST_F(SearchTest, EmptySearchTextAsksForOneCharacterAndSendsNothing)
{
    data.partner("K", "660001", " QQBLANK", "Leerzeichen");
    on_modal<FMKnrsu>([&](FMKnrsu& k) {
        const std::size_t before = round_trips();
        ExpectedBox box;
        box.text = QStringLiteral("Der Suchbegriff muss mindestens 1 Zeichen Lang sein");
        box.title = QStringLiteral("Fehler: Suchbegriffseingabe");
        box.icon = MsgIcon::none;
        box.buttons = MsgButtons::ok;
        expect_box(box);
        k.BUSuch_Click();
        EXPECT_EQ(round_trips(), before);
        EXPECT_EQ(k.KNRSULI->row_count(), 0);

        // A text of blanks is searched.
        k.SKBEZ->setText(QStringLiteral(" "));
        k.BUSuch_Click();
        EXPECT_GT(round_trips(), before);
        k.close();
    });
    EXPECT_EQ(OrbiskSu::qx_knr_su(), QString());
}

// Names and streets come in the server's 7-bit form: "{", "|" and "]" are shown as ä, ö and Ü.
TEST_F(SearchTest, PartnerNamesShowGermanLetters)
{
    data.partner("L", "870001", "QQUMLAUT", "B{cker |lm}hle ]ber", "Stra~e am [u~eren Ring");
    on_modal<FMLnrsu>([&](FMLnrsu& l) {
        l.SKBEZ->setText(QStringLiteral("QQUMLAUT"));
        l.BUSuch_Click();
        settle(*l.LNRSULI);
        ASSERT_EQ(l.LNRSULI->row_count(), 1);
        EXPECT_EQ(shown(*l.LNRSULI, 1, 1), QStringLiteral("870001"));
        EXPECT_EQ(shown(*l.LNRSULI, 1, 2), QStringLiteral("QQUMLAUT"));
        EXPECT_EQ(shown(*l.LNRSULI, 1, 3), QStringLiteral("Bäcker ölmühle Über"));
        EXPECT_EQ(shown(*l.LNRSULI, 1, 4), QStringLiteral("48143"));
        EXPECT_EQ(shown(*l.LNRSULI, 1, 5), QStringLiteral("Straße am Äußeren Ring"));
        EXPECT_EQ(l.LNRSULI->model()->headerData(4, Qt::Horizontal).toString(), QStringLiteral("Straße"));
        l.close();
    });
    EXPECT_EQ(OrbiskSu::qx_lnr_su(), QString());
}

// The group filters: the empty collective account searches every supplier; a customer group
// limits the customers to its members.
TEST_F(SearchTest, GroupFiltersLimitThePartners)
{
    data.partner("L", "850001", "QQKONTO1", "Inland", "Weg 1", "1");
    data.partner("L", "850002", "QQKONTO2", "Ausland", "Weg 2", "2");
    data.partner("K", "650001", "QQGRUPPE1", "Handel", "Weg 3", "EH");
    data.partner("K", "650002", "QQGRUPPE2", "Handwerk", "Weg 4", "HW");

    on_modal<FMLnrsu>([&](FMLnrsu& l) {
        EXPECT_EQ(l.SSKTOK->item_text(0), QString());
        ASSERT_GT(l.SSKTOK->item_count(), 2);
        l.SKBEZ->setText(QStringLiteral("QQKONTO"));
        l.BUSuch_Click();
        EXPECT_EQ(l.LNRSULI->row_count(), 2);
        l.SSKTOK->set_text(QStringLiteral("2"));
        l.BUSuch_Click();
        EXPECT_EQ(l.LNRSULI->row_count(), 1);
        EXPECT_EQ(OrbiskSu::suche().lnrsu_liste[1].nr, QStringLiteral("850002"));
        l.close();
    });
    OrbiskSu::qx_lnr_su();

    on_modal<FMKnrsu>([&](FMKnrsu& k) {
        EXPECT_EQ(k.SKGRP->item_text(0), QString());
        k.SKGRP->set_text(QStringLiteral("HW"));
        ASSERT_EQ(k.SKGRP->text(), QStringLiteral("HW"));
        k.SKBEZ->setText(QStringLiteral("QQGRUPPE"));
        k.BUSuch_Click();
        ASSERT_EQ(k.KNRSULI->row_count(), 1);
        k.KNRSULI->set_current_row(1);
        k.KNRSULI_DblClick();
    });
    EXPECT_EQ(OrbiskSu::qx_knr_su(), QStringLiteral("650002"));
}

// A double click without a current hit chooses nothing and leaves the dialog open.
TEST_F(SearchTest, DoubleClickWithoutAHitKeepsTheDialogOpen)
{
    on_modal<FMKnrsu>([&](FMKnrsu& k) {
        k.KNRSULI_DblClick();
        EXPECT_TRUE(k.is_loaded());
        k.close();
    });
    EXPECT_EQ(OrbiskSu::qx_knr_su(), QString());
}

TEST_F(SearchTest, SearchWritesItsTrace)
{
    data.articles("QQSPUR", 1, 940000);
    on_modal<FMArtsu>([&](FMArtsu& w) {
        search_articles(w, QStringLiteral("QQSPUR"));
        w.ARTSULI_DblClick();
    });
    EXPECT_EQ(OrbiskSu::qx_ar_su(), QStringLiteral("940000"));
    QFile file(cacheapi::trace_file_path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString trace = QString::fromUtf8(file.readAll());
    for (const char* entry : {";OrbiskSU.qx_ar_su;Start;;0", ";FMArtsu.Form_Load;Ende;;0", ";FMArtsu.BUSuch_Click;Start;;0",
                              ";FMArtsu.ARTSULI_GetData;Start;1;0", ";FMArtsu.ARTSULI_GetDatat;Ende;;0",
                              ";OrbiskSU.getarsu;Ende;;0", ";FMArtsu.ARTSULI_DblClick;Ende;;0",
                              ";OrbiskSU.qx_ar_su;Ende;;0"})
        EXPECT_TRUE(trace.contains(QString::fromUtf8(entry))) << entry;
}

// The own-consumption program's supplier search has no empty collective account: it starts on
// the first one, which limits the search.
TEST_F(SearchTest, OwnConsumptionSupplierSearchStartsOnTheFirstAccount)
{
    client::ScopedProgramVariant selvan(client::ProgramVariant::OwnConsumption);
    data.partner("L", "850001", "QQKONTO1", "Inland", "Weg 1", "1");
    data.partner("L", "850002", "QQKONTO2", "Ausland", "Weg 2", "2");
    on_modal<FMLnrsu>([&](FMLnrsu& l) {
        EXPECT_EQ(l.SSKTOK->current_index(), 0);
        EXPECT_TRUE(l.SSKTOK->text().startsWith(QStringLiteral("1 | "))) << l.SSKTOK->text().toStdString();
        l.SKBEZ->setText(QStringLiteral("QQKONTO"));
        l.BUSuch_Click();
        ASSERT_EQ(l.LNRSULI->row_count(), 1);
        EXPECT_EQ(OrbiskSu::suche().lnrsu_liste[1].nr, QStringLiteral("850001"));
        l.close();
    });
    OrbiskSu::qx_lnr_su();
}

// A failed query shows the database error box with its step and leaves the hits shown.
TEST_F(SearchTest, FailedPartnerSearchKeepsTheListAsItWas)
{
    data.partner("L", "860001", "QQFEHLER", "Fehlerfrei");
    on_modal<FMLnrsu>([&](FMLnrsu& l) {
        l.SKBEZ->setText(QStringLiteral("QQFEHLER"));
        l.BUSuch_Click();
        ASSERT_EQ(l.LNRSULI->row_count(), 1);

        // A search text the server's character set cannot carry fails the call before it is sent.
        l.SKBEZ->setText(QStringLiteral("QQFEHLER\u20ac"));
        ExpectedBox box;
        box.text = QStringLiteral("Vorgang: OrbiskSu.getlnrsu Suche Lieferantennummer.");
        box.text_contains = true;
        box.title = QStringLiteral("Caché Zugriffsfehler");
        expect_box(box);
        l.BUSuch_Click();
        EXPECT_EQ(l.LNRSULI->row_count(), 1);
        EXPECT_EQ(shown(*l.LNRSULI, 1, 1), QStringLiteral("860001"));
        l.close();
    });
    OrbiskSu::qx_lnr_su();
    EXPECT_EQ(client.db_anz, 0);
}
