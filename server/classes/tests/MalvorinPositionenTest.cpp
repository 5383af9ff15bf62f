// What the position editor asks of the server: the article lookup, the cost prices, the quantity
// bookings, the goods value and the matching of sub-documents.

#include "server/classes/MalvorinCommon.h"
#include "server/classes/Registry.h"

#include "server/login/Binding.h"
#include "server/objects/tests/ObjectsFixture.h"

#include <stdexcept>

namespace orbisk::classes {
namespace {

using wire::Argument;
using wire::Value;

// ^AA part 1: key, key30, group, subgroup, type, active, text, text 2, -, VPE, VKE, VRE, VPI,
// VRM, ERE, EVM, VPM, EPM; part 2: supplier, cost A, L, D, -, -, "V", -, dept, ..., 15 "N".
const char* part1(const char* type, const char* active) {
    static std::string s;
    s = std::string("SCHRAUBE`SCHRAUBE 4X40`1`1`") + type + "`" + active +
        "`Schraube 4x40 verzinkt`Qualit{tsware``KAR`ST`ST`12`1`KAR`12`100`1`J";
    return s.c_str();
}

class PositionenTest : public objects::testing::ObjectsTest {
protected:
    PositionenTest() {
        register_classes(classes_);
        login_.server_key = std::string(64, '0');
        set_global("MALVPARA", {"1"}, "1`7`5`3`A");
        set_global("AA", {"1", "100001", "1"}, part1("N", "J"));
        set_global("AA", {"1", "100001", "2"}, "70001`8.4`8.9`8.65```V````````N");
        set_global("AA", {"1", "100002", "1"}, part1("LS", "J"));
        set_global("AA", {"1", "100003", "1"}, part1("B1", "J"));
        set_global("AA", {"1", "100004", "1"}, part1("N", "N"));
        set_global("AM", {"1", "4", "4009000000016"}, "100001");
        set_global("AM", {"1", "2", "4019000000015"}, "100004");
        // Document 1 of company 1, branch 1: header id 7.
        set_global("MALVK", {"7"}, "1`1`1`58074`MEIER`66904`100`100`99999`P`G`A`1`1`2`0");
        set_global("MALVI", {"BNR", "1", "1", "1"}, "7");
    }

    void bind(const std::string& user, const std::string& bergrp) {
        set_global("PERS", {"1", "E", user}, "Name`1`1`1`" + bergrp + "`J");
        session_ = std::make_unique<objects::ObjectSession>(classes_, *m_, true);
        login::attach(*m_, login_, true);
        login::bind_new(*m_, "1", user);
    }

    Value call(const std::string& cls, const std::string& method, std::vector<Argument> args) {
        return std::get<wire::CallReply>(ok(wire::ClassCall{cls, method, std::move(args)})).answer;
    }

    std::string artikel(const std::string& typed, const std::string& user = "ADM") {
        auto t = [](std::string s) { return Argument{Value::text(std::move(s)), true}; };
        return call("MALVORIN.Pos", "GetArtikel",
                    {t("1"), t("1"), {Value::text(typed)}, {Value::text("100")}, {Value::date(66904)},
                     {Value::number("1")}, t("D"), {Value::text(user)}, t("J")})
            .bytes;
    }

    // SetBeauf for document 1, position pos.
    std::string beauf(const std::string& article, const std::string& change, const std::string& now,
                      const std::string& pos) {
        auto r = [](Value v) { return Argument{std::move(v), true}; };
        return call("MALVORIN.Kopf", "SetBeauf",
                    {r(Value::text("1")), r(Value::text("1")), {Value::text("1")}, {Value::text(article)},
                     r(Value::number(change)), {Value::number(now)}, r(Value::number(pos))})
            .bytes;
    }

    // The journal: "article quantity" per entry, in order.
    std::vector<std::string> journal() {
        std::vector<std::string> out;
        const int n = std::atoi(global("MALVI", {"J", "1"}).c_str());
        for (int i = 1; i <= n; ++i) {
            const std::vector<std::string> f = malvorin::split(global("MALVI", {"J", "1", std::to_string(i)}), '`');
            out.push_back(f[4] + " " + f[5]);
        }
        return out;
    }

    void position(const std::string& pos, const std::string& status, const std::string& anr, const std::string& mevke,
                  const std::string& est = "10", const std::string& mevre = "2", const std::string& vpm = "1",
                  const std::string& subk = "", const std::string& flags = "000010") {
        set_global("MALVP", {"7", pos}, status + "`" + pos + "``" + anr + "`" + subk + "``1`" + vpm + "`1`1`1`ST`ST`ST`ST`" +
                                            mevke + "`" + mevke + "`" + mevre + "`" + mevke + "`0`0`" + flags + "`" +
                                            est + "`A");
    }

    login::LoginServices login_;
};

TEST_F(PositionenTest, GetArtikelAnswersTheCodesOrTheSixteenFields) {
    bind("LAGER", "6");
    const std::string satz = artikel("100001");
    const std::vector<std::string> f = malvorin::split(satz, '|');
    ASSERT_EQ(f.size(), 16u) << satz;
    EXPECT_EQ(f[0], "100001");
    EXPECT_EQ(f[1], "SCHRAUBE");
    EXPECT_EQ(f[2], "Schraube 4x40 verzinkt");
    EXPECT_EQ(f[3], "Qualit\xe4tsware");  // window form
    EXPECT_EQ(malvorin::split(f[4], '`')[6], "V");
    EXPECT_EQ(malvorin::split(f[4], '`')[14], "N");
    EXPECT_EQ((std::vector<std::string>(f.begin() + 5, f.begin() + 9)),
              (std::vector<std::string>{"ST", "ST", "KAR", "KAR"}));  // VRE, VKE, VPE, ERE
    EXPECT_EQ((std::vector<std::string>(f.begin() + 9, f.begin() + 14)),
              (std::vector<std::string>{"1", "12", "12", "100", "1"}));  // VRM, VPI, EVM, VPM, EPM
    EXPECT_EQ(f[14], "8.65");  // the cost price of the kind sent: D
    EXPECT_EQ(f[15], "J");

    const struct {
        const char* typed;
        const char* answer;
    } codes[] = {
        {"4009000000016", "100001"},  // EAN: field 1 is the article number
        {"4009000000099", "2"},       // no article has this EAN
        {"12345678", "2"},
        {"999999", "0"},              // not stored
        {"abc", "0"},
        {"100002", "3"},              // loose goods: BerCodeLS 5 above group 2
        {"100003", "3"},              // a "B" type: BerCodeB 3 above group 2
    };
    bind("AZUBI", "2");
    for (const auto& c : codes) EXPECT_EQ(malvorin::split(artikel(c.typed), '|')[0], c.answer) << c.typed;
    // The user code sent is not trusted: the bound user's group decides.
    EXPECT_EQ(artikel("100002", "ADM"), "3");
    bind("LAGER", "6");
    EXPECT_EQ(malvorin::split(artikel("100002"), '|')[0], "100002");
    EXPECT_EQ(malvorin::split(artikel("100003"), '|')[0], "100003");
    EXPECT_EQ(malvorin::split(artikel("4019000000015"), '|')[15], "N");  // inactive
}

TEST_F(PositionenTest, GetEstAnswersTheCostPriceOfEachKind) {
    auto est = [&](const std::string& anr, const std::string& kind) {
        return call("MALVORIN.Pos", "GetEst",
                    {{Value::text("1"), true}, {Value::text("1"), true}, {Value::text(anr)}, {Value::text("100")},
                     {Value::text(kind)}, {Value::date(66904)}, {Value::number("3")}})
            .bytes;
    };
    EXPECT_EQ(est("100001", "A"), "8.4");
    EXPECT_EQ(est("100001", "L"), "8.9");
    EXPECT_EQ(est("100001", "D"), "8.65");
    EXPECT_EQ(est("999999", "A"), "0");
}

TEST_F(PositionenTest, SetBeaufBooksChangesAndAChangedArticleAgainstBothArticles) {
    // New position of 4; changed to 3; article changed to 100002 at 3; deleted.
    position("1", "1", "100001", "4");
    EXPECT_EQ(beauf("100001", "4", "4", "1"), "1");
    EXPECT_EQ(beauf("100001", "-1", "3", "1"), "1");
    EXPECT_EQ(beauf("100002", "0", "3", "1"), "1");
    EXPECT_EQ(beauf("100002", "-3", "0", "1"), "1");
    EXPECT_EQ(journal(), (std::vector<std::string>{"100001 4", "100001 -1", "100001 -3", "100002 3", "100002 -3"}));

    // A stored position never booked here: its save remembers what it held before.
    position("2", "1", "100001", "5");
    const wire::Handle p = open_id("MALVORIN.Pos", "7||2").handle;
    save(p, {{p, {{"ANR", Value::text("100002")}}}});
    EXPECT_EQ(beauf("100002", "0", "5", "2"), "1");
    const std::vector<std::string> j = journal();
    EXPECT_EQ((std::vector<std::string>(j.end() - 2, j.end())), (std::vector<std::string>{"100001 -5", "100002 5"}));

    // A booked position books nothing.
    position("3", "4", "100001", "5");
    EXPECT_EQ(beauf("100001", "-5", "0", "3"), "0");
    EXPECT_EQ(journal().size(), j.size());
}

TEST_F(PositionenTest, SetWertAndMatchComputeTheValuesAndReleaseSubDocumentsNoLongerWanted) {
    // 2 x 10.00 per 1; 3 x 4.10 per 100 (exact, not cut); a price quantity of 0 adds 0.
    position("1", "1", "100001", "2", "10", "2", "1", "1", "000010");
    position("2", "1", "100001", "3", "4.1", "3", "100", "2", "000000");
    position("3", "1", "100001", "3", "7", "3", "0");
    // A record that ends before its cost price, and a position of a description alone, add 0.
    set_global("MALVP", {"7", "4"}, "1`4``100001`````1");
    set_global("MALVP", {"7", "5", "BEZ1"}, "Schrauben");
    set_global("MALVB", {"7", "1"}, "1`K`1```12");
    set_global("MALVB", {"7", "2"}, "4`K`2```12");
    EXPECT_EQ(call("MALVORIN.Kopf", "SetWert", {{Value::text("7"), true}}).bytes, "-20.12");
    EXPECT_EQ(malvorin::split(global("MALVK", {"7"}), '`')[15], "-20.12");

    call("MALVORIN.Kopf", "Match", {{Value::text("7")}});
    // Position 2 no longer wants a customer document, but number 2 is booked: it stays named.
    EXPECT_EQ(malvorin::split(global("MALVP", {"7", "2"}), '`')[4], "2");
    EXPECT_EQ(malvorin::split(global("MALVB", {"7", "1"}), '`')[4], "-20");
    EXPECT_EQ(malvorin::split(global("MALVB", {"7", "2"}), '`')[4], "-.12");
    // Position 1 lets go of sub-document 1 once its flag is cleared.
    position("1", "1", "100001", "2", "10", "2", "1", "1", "000000");
    set_global("MALVP", {"7", "1", "BEZ1"}, "Schrauben");
    std::vector<std::string> before = malvorin::split(global("MALVP", {"7", "1"}), '`');
    call("MALVORIN.Kopf", "Match", {{Value::text("7")}});
    std::vector<std::string> after = malvorin::split(global("MALVP", {"7", "1"}), '`');
    EXPECT_EQ(after[4], "");
    // Only that piece changes: the position is written back whole, its other nodes as they were.
    before[4].clear();
    EXPECT_EQ(after, before);
    EXPECT_EQ(global("MALVP", {"7", "1", "BEZ1"}), "Schrauben");
    EXPECT_EQ(malvorin::split(global("MALVB", {"7", "1"}), '`')[4], "0");
}

// SetWert and the Match after it read the positions once, unless something stored changed between
// them: a position changed by another workstation, or by this session, is what Match counts.
TEST_F(PositionenTest, MatchAfterSetWertCountsWhatChangedBetween) {
    position("1", "1", "100001", "2", "10", "2", "1", "1", "000010");
    set_global("MALVB", {"7", "1"}, "1`K`1```12");
    auto other = store::Connection::open(file_);
    const struct {
        const char* est;
        bool elsewhere;
        const char* value;
    } faelle[] = {{"10", true, "-20"}, {"3", true, "-6"}, {"4", false, "-8"}, {"4", true, "-8"}};
    for (const auto& f : faelle) {
        SCOPED_TRACE(std::string(f.est) + (f.elsewhere ? " elsewhere" : " here"));
        call("MALVORIN.Kopf", "SetWert", {{Value::text("7"), true}});
        std::vector<std::string> p = malvorin::split(global("MALVP", {"7", "1"}), '`');
        p[22] = f.est;
        std::string node;
        for (std::size_t i = 0; i < p.size(); ++i) node += (i ? "`" : "") + p[i];
        if (f.elsewhere)
            other->set("MALVP", {"7", "1"}, node);
        else
            set_global("MALVP", {"7", "1"}, node);
        call("MALVORIN.Kopf", "Match", {{Value::text("7")}});
        EXPECT_EQ(malvorin::split(global("MALVB", {"7", "1"}), '`')[4], f.value);
        EXPECT_EQ(malvorin::split(global("MALVK", {"7"}), '`')[15], f.value);
    }
}

// A position's save stores its document's value and its sub-documents' with it, and the session's
// header shows them: the SetBeauf, SetWert and Match that follow a save which leaves the quantity as
// it was write nothing, so that the save's own commit is the only one that syncs.
TEST_F(PositionenTest, ASaveStoresTheValuesWithThePositionAndTheCallsAfterItWriteNothing) {
    position("1", "1", "100001", "2", "10", "2", "1", "1", "000010");
    position("2", "1", "100001", "1", "5", "1", "1", "", "000000");
    set_global("MALVB", {"7", "1"}, "1`K`1```12");
    set_global("MALVB", {"7", "2"}, "1`K`2```12");
    const wire::Handle kopf = open_id("MALVORIN.Kopf", "7").handle;
    const wire::Handle pos = open_id("MALVORIN.Pos", "7||1").handle;
    const wire::CallReply reply = save(kopf, {{pos, {{"MEVRE", Value::number("3")}}}});
    EXPECT_EQ(malvorin::split(global("MALVK", {"7"}), '`')[15], "-35");
    EXPECT_EQ(malvorin::split(global("MALVB", {"7", "1"}), '`')[4], "-30");
    EXPECT_EQ(malvorin::split(global("MALVB", {"7", "2"}), '`')[4], "0");
    ASSERT_FALSE(reply.objects.empty());
    EXPECT_EQ(objects::testing::property(reply.objects[0], "Wert").bytes, "-35");

    const auto mark = store_->change_mark();
    EXPECT_EQ(beauf("100001", "0", "2", "1"), "1");
    EXPECT_EQ(call("MALVORIN.Kopf", "SetWert", {{Value::text("7"), true}}).bytes, "-35");
    call("MALVORIN.Kopf", "Match", {{Value::text("7")}});
    EXPECT_EQ(store_->change_mark(), mark);
    EXPECT_TRUE(journal().empty());

    // A changed quantity is booked, in SetBeauf's own commit.
    EXPECT_EQ(beauf("100001", "1", "3", "1"), "1");
    EXPECT_EQ(journal(), (std::vector<std::string>{"100001 1"}));
    EXPECT_NE(store_->change_mark(), mark);

    // The rows a save keeps stay kept over a booking, but not over a position another workstation
    // changes before it: SetWert counts that change.
    save(kopf, {{pos, {{"MEVRE", Value::number("4")}}}});
    auto other = store::Connection::open(file_);
    other->set("MALVP", {"7", "2"}, "1`2``100001```1`1`1`1`1`ST`ST`ST`ST`1`1`1`1`0`0`000000`6`A");
    EXPECT_EQ(beauf("100001", "1", "4", "1"), "1");
    EXPECT_EQ(call("MALVORIN.Kopf", "SetWert", {{Value::text("7"), true}}).bytes, "-46");
}

// A save whose transaction fails after the values were kept (its commit refused: a full disk)
// stores nothing, and the SetWert after it counts what is stored, not the rows of the lost save.
TEST_F(PositionenTest, ASaveThatFailsAfterItsRowsWereKeptLeavesNothingKept) {
    objects::ClassRegistry failing;
    register_classes(failing);
    auto* pos_class = const_cast<objects::ClassDef*>(failing.find("MALVORIN.Pos"));
    pos_class->after_save = [keep = pos_class->after_save](objects::CallContext& cx,
                                                           const std::vector<objects::SavedObject>& saved) {
        keep(cx, saved);
        throw std::runtime_error("database or disk is full");
    };
    session_ = std::make_unique<objects::ObjectSession>(failing, *m_, true);
    position("1", "1", "100001", "2", "10", "2");
    const wire::Handle kopf = open_id("MALVORIN.Kopf", "7").handle;
    const wire::Handle pos = open_id("MALVORIN.Pos", "7||1").handle;
    error_of(wire::Save{kopf, {{pos, {{"MEVRE", Value::number("3")}}}}});
    EXPECT_EQ(call("MALVORIN.Kopf", "SetWert", {{Value::text("7"), true}}).bytes, "-20");
}

// What a position's save and the SetBeauf, SetWert and Match after it leave stored (the values of
// the document and of each sub-document, the sub-documents let go, bookings and journal) is what
// they left when the save stored no values of its own: in every order a client calls them, after a
// save refused halfway, and with another workstation's change between any two of them.
TEST_F(PositionenTest, ASaveAndTheCallsAfterItLeaveWhatTheCallsAloneLeft) {
    objects::ClassRegistry plain;
    register_classes(plain);
    const_cast<objects::ClassDef*>(plain.find("MALVORIN.Pos"))->after_save = nullptr;
    auto other = store::Connection::open(file_);
    std::uint32_t seed = 4711;
    const auto next = [&](std::uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    const char* const globals[] = {"MALVK", "MALVB", "MALVP", "MALVI"};
    const auto stored = [&] {
        std::string out;
        for (const char* g : globals)
            store_->scan(g, {}, {}, {}, [&](const store::Subscripts& below, std::string_view value) {
                out += g;
                for (const std::string& s : below) out += "," + s;
                out += "=" + std::string(value) + "\n";
                return true;
            });
        return out;
    };
    const char* const subs[] = {"", "1", "2", "3"};
    const char* const flags[] = {"000000", "000010", "000001", "000011"};
    const char* const prices[] = {"10", "4.1", ".335", "7", ""};
    for (int round = 0; round < 250; ++round) {
        const std::uint32_t start = seed;
        std::string left[2];
        std::string steps;
        for (int hooked = 0; hooked < 2; ++hooked) {
            seed = start;
            steps.clear();
            for (const char* g : globals) store_->kill(g, {});
            set_global("MALVK", {"7"},
                       "1`1`1`58074`MEIER`66904`100`100`99999`P`G`A`1`1`4`" + std::string(next(2) ? "-3" : ""));
            set_global("MALVI", {"BNR", "1", "1", "1"}, "7");
            const int positions = 1 + static_cast<int>(next(4));
            for (int p = 1; p <= positions; ++p) {
                const std::string nr = std::to_string(p);
                position(nr, next(5) ? "1" : "3", "100001", std::to_string(1 + next(4)), prices[next(5)],
                         std::to_string(next(4)), next(6) ? "1" : (next(2) ? "100" : "0"), subs[next(4)], flags[next(4)]);
                if (next(3) == 0) set_global("MALVI", {"BEAUF", "7", nr}, "100001`" + std::to_string(next(5)));
            }
            for (int b = 1; b <= 3; ++b)
                if (next(4))
                    set_global("MALVB", {"7", std::to_string(b)},
                               std::string(next(3) ? "1" : "4") + "`K`" + std::to_string(b) + "```" + (next(2) ? "12" : ""));
            session_ = std::make_unique<objects::ObjectSession>(hooked ? classes_ : plain, *m_, false);
            const wire::Handle kopf = open_id("MALVORIN.Kopf", "7").handle;
            const std::string nr = std::to_string(1 + next(static_cast<std::uint32_t>(positions)));
            const wire::Handle pos = open_id("MALVORIN.Pos", "7||" + nr).handle;
            const std::string before = malvorin::split(global("MALVP", {"7", nr}), '`')[15];
            if (positions > 1 && next(3) == 0) {
                // Refused at a position after the header was written: nothing of it stays.
                const wire::Handle second = open_id("MALVORIN.Pos", "7||" + std::to_string(nr == "1" ? 2 : 1)).handle;
                error_of(wire::Save{kopf, {{pos, {{"est", Value::number("99")}}}, {second, {{"ANR", Value::text("1`2")}}}}});
                ok(wire::Close{second});
                steps += "refused ";
            }
            const std::string quantity = std::to_string(1 + next(4));
            save(kopf, {{pos,
                         {{"MEVKE", Value::number(quantity)},
                          {"MEVRE", Value::number(std::to_string(next(5)))},
                          {"est", Value::number(prices[next(4)])},
                          {"subnrkunde", Value::text(subs[next(4)])},
                          {"verhalten", Value::text(flags[next(4)])}}}});
            // The calls in some order, Match always among them, and another workstation's change
            // before one of them (or none).
            std::vector<int> calls{2};
            if (next(4)) calls.push_back(0);
            if (next(4)) calls.push_back(1);
            for (std::size_t i = calls.size(); i > 1; --i) std::swap(calls[i - 1], calls[next(static_cast<std::uint32_t>(i))]);
            const std::size_t elsewhere = next(static_cast<std::uint32_t>(calls.size() + 2));
            for (std::size_t i = 0; i <= calls.size(); ++i) {
                if (i == elsewhere) {
                    const std::string changed = std::to_string(1 + next(static_cast<std::uint32_t>(positions)));
                    std::vector<std::string> p = malvorin::split(other->get("MALVP", {"7", changed}).value(), '`');
                    p.resize(std::max<std::size_t>(p.size(), 24));
                    p[22] = prices[next(4)];
                    p[4] = subs[next(4)];
                    p[21] = flags[next(4)];
                    std::string node;
                    for (std::size_t k = 0; k < p.size(); ++k) node += (k ? "`" : "") + p[k];
                    other->set("MALVP", {"7", changed}, node);
                    steps += "elsewhere(" + changed + ") ";
                }
                if (i == calls.size()) break;
                if (calls[i] == 0) beauf("100001", std::to_string(std::stoi(quantity) - std::stoi(before)), quantity, nr);
                if (calls[i] == 1) call("MALVORIN.Kopf", "SetWert", {{Value::text("7"), true}});
                if (calls[i] == 2) call("MALVORIN.Kopf", "Match", {{Value::text("7")}});
                steps += std::string(calls[i] == 0 ? "SetBeauf " : calls[i] == 1 ? "SetWert " : "Match ");
            }
            left[hooked] = stored();
        }
        ASSERT_EQ(left[1], left[0]) << "round " << round << ": " << steps;
    }
}

// A save of a position's flags alone (a flag cell, the behaviour columns), which no SetWert or
// Match follows, leaves the values stored as they were: a printed sub-document's value to the
// fraction of a cent, the header's of a settled document. A changed price stores them.
TEST_F(PositionenTest, ASaveOfFlagsAloneLeavesTheStoredValues) {
    set_global("MALVK", {"7"}, "1`1`1`58074`MEIER`66904`100`100`99999`P`G`A`1`5`2`-.1");
    position("1", "1", "100001", "3", "4.1", "3", "100", "1", "000010");
    position("2", "3", "100001", "1", "2", "1", "1", "", "000000");
    set_global("MALVB", {"7", "1"}, "2`K`1``-.123`12");
    const std::string kopf_before = global("MALVK", {"7"}), beleg_before = global("MALVB", {"7", "1"});
    const wire::Handle kopf = open_id("MALVORIN.Kopf", "7").handle;
    const wire::Handle pos = open_id("MALVORIN.Pos", "7||1").handle;
    const wire::Handle booked = open_id("MALVORIN.Pos", "7||2").handle;
    save(pos, {{pos, {{"verhalten", Value::text("000000")}}}});
    save(kopf, {{pos, {{"verhalten", Value::text("000011")}}}, {booked, {{"verhalten", Value::text("000001")}}}});
    EXPECT_EQ(malvorin::split(global("MALVP", {"7", "2"}), '`')[21], "000001");
    EXPECT_EQ(global("MALVK", {"7"}), kopf_before);
    EXPECT_EQ(global("MALVB", {"7", "1"}), beleg_before);

    save(pos, {{pos, {{"est", Value::number("4.2")}}}});
    EXPECT_EQ(malvorin::split(global("MALVK", {"7"}), '`')[15], "-2.13");
    EXPECT_EQ(malvorin::split(global("MALVB", {"7", "1"}), '`')[4], "-.13");
}

TEST_F(PositionenTest, RoundingGoesHalfToEven) {
    const struct {
        const char* value;
        int digits;
        const char* rounded;
    } cases[] = {{"2.345", 2, "2.34"}, {"2.355", 2, "2.36"}, {"-2.345", 2, "-2.34"}, {"2.5", 0, "2"},
                 {"3.5", 0, "4"},      {"2.3451", 2, "2.35"}, {"-0.005", 2, "0"}};
    for (const auto& c : cases)
        EXPECT_EQ(malvorin::round_half_even(mumps::Number::parse(c.value), c.digits).to_string(), c.rounded)
            << c.value;
}

}  // namespace
}  // namespace orbisk::classes
