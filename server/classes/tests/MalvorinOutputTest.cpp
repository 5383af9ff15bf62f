// Printing, faxing, booking and the information list of a return document over TCP, as the
// returns program reaches them: a document with positions, printed into the spool, booked.

#include "ProgramSession.h"
#include "server/testing/TestServer.h"
#include "wire/Client.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace orbisk::classes {
namespace {

using wire::Argument;
using wire::Value;

Argument ref(std::string s) { return {Value::text(std::move(s)), true}; }
Argument val(std::string s) { return {Value::text(std::move(s)), false}; }

class MalvorinOutputTest : public ::testing::Test {
protected:
    std::unique_ptr<wire::Client> logged_in(const char* user, const char* password) {
        return program_session(server_.port(), user, password);
    }
    static std::string call(wire::Client& c, const char* cls, const char* method, std::vector<Argument> args) {
        return std::get<wire::CallReply>(c.call(wire::ClassCall{cls, method, std::move(args)})).answer.bytes;
    }
    // The rows of a list handle, read through QX.XW as the program does.
    static std::vector<std::string> list(wire::Client& c, const std::string& handle) {
        auto rs = std::get<wire::HandleReply>(c.call(wire::ResultSetOpen{"QX.XW", "Liste"})).handle;
        auto reply = std::get<wire::Rows>(c.call(wire::ResultSetExecute{rs, {Value::text(handle)}, 1000}));
        std::vector<std::string> rows;
        for (const auto& r : reply.rows) rows.push_back(r[0].bytes);
        return rows;
    }

    // A new header of company 1, branch 1, supplier 70001, customer 99999, with positions:
    // 1 and 2 want a customer and a supplier document, 3 a supplier document only.
    void make_document() {
        const std::string answer =
            call(*expert_, "MALVORIN.Kopf", "KopfSpeich",
                 {ref("1"), ref("1"), ref(""), val("NEU"), {Value::date(67000), false}, val("1"), val("EXP"),
                  val("01.06.24"), val("70001"), val("70001"), val("99999"), val("P"), val("G"), ref("A"), ref("")});
        id_ = answer.substr(0, answer.find('|'));
        belnr_ = answer.substr(answer.find('|') + 1, answer.rfind('|') - answer.find('|') - 1);
        for (int p = 1; p <= 3; ++p) {
            const std::string flags = p == 3 ? "000001" : "000011";
            server_.xecute("S ^MALVP(" + id_ + "," + std::to_string(p) + ")=\"1`" + std::to_string(p) +
                           "``100001```1`1`1`1`1`ST`ST`ST`ST`-2`-2`-2`-2`0`0`" + flags + "`5`A\"");
            server_.xecute("S ^MALVP(" + id_ + "," + std::to_string(p) + ",\"BEZ1\")=\"Schraube " +
                           std::to_string(p) + "\"");
        }
    }
    std::string drucken(wire::Client& c, const char* printer, const char* kind, bool existing, const char* sub,
                        const char* customer) {
        return call(c, "MALVORIN.Kopf", "drucken",
                    {ref("1"), ref("1"), val(belnr_), ref(printer), ref("EXP"), ref("1"), ref(kind),
                     {Value::boolean(false), true}, {Value::boolean(existing), true}, ref(sub),
                     {Value::date(67010), false}, ref(customer)});
    }
    std::string global(const std::string& ref) { return server_.xecute("S P0=$G(" + ref + ")"); }
    // Pieces from..to of a node.
    std::string pieces(const std::string& ref, int from, int to = 0) {
        return server_.xecute("S P0=$P($G(" + ref + "),\"`\"," + std::to_string(from) + "," +
                              std::to_string(to ? to : from) + ")");
    }
    std::string verbuch(wire::Client& c, const char* sub) {
        return call(c, "MALVORIN.Kopf", "Verbuch", {ref("1"), ref("1"), val(belnr_), ref(sub), val("X"), {Value::number("1"), false}});
    }

    testing::TestServer server_;
    std::unique_ptr<wire::Client> expert_ = logged_in("EXP", "Retouren-Exp1");
    std::string id_, belnr_;
};

std::string file_text(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(MalvorinOutputTest, ADocumentFromPrintingToBooking) {
    make_document();
    EXPECT_EQ(call(*expert_, "MALVORIN.Pos", "TestKL", {ref(id_)}), "1|1");

    // The supplier document: all three positions, written into LASER1's spool.
    EXPECT_EQ(drucken(*expert_, "LASER1", "L", false, "", ""), "1");
    const auto folder = server_.data_dir() / "spool" / "LASER1";
    ASSERT_TRUE(std::filesystem::is_directory(folder));
    std::vector<std::filesystem::path> pdfs(std::filesystem::directory_iterator(folder), {});
    ASSERT_EQ(pdfs.size(), 1u);
    const std::string pdf = file_text(pdfs[0]);
    EXPECT_TRUE(pdf.starts_with("%PDF"));
    for (const std::string& text : {std::string("Schraube 1"), std::string("Schraube 2"), std::string("Schraube 3"),
                                    std::string("Tavelund Handels GmbH"), "Lieferantenbeleg " + belnr_})
        EXPECT_NE(pdf.find(text), std::string::npos) << text;
    EXPECT_NE(global("^DRU(\"Q\",\"LASER1\",1)").find(pdfs[0].filename().string()), std::string::npos);
    EXPECT_EQ(pieces("^MALVB(" + id_ + ",1)", 1, 2), "2`L");
    EXPECT_EQ(pieces("^MALVP(" + id_ + ",3)", 1), "2");
    EXPECT_EQ(pieces("^MALVP(" + id_ + ",3)", 6), "1");
    // Positions 1 and 2 still wait for their customer document.
    EXPECT_EQ(pieces("^MALVK(" + id_ + ")", 14), "1");
    EXPECT_EQ(call(*expert_, "MALVORIN.Pos", "TestKL", {ref(id_)}), "1|0");

    // The customer document for the header's customer.
    EXPECT_EQ(drucken(*expert_, "LASER2", "K", false, "", "12345"), "0");
    EXPECT_EQ(drucken(*expert_, "LASER2", "K", false, "", "99999"), "1");
    EXPECT_EQ(pieces("^MALVK(" + id_ + ")", 14), "2");

    // Booking: a user who is no expert is refused, the expert books, a second booking is refused.
    auto helper = logged_in("SAB", "Verkauf-Sab1");
    EXPECT_EQ(verbuch(*helper, "1"), "-4");
    EXPECT_EQ(verbuch(*expert_, "2"), "-2");  // the customer document
    EXPECT_EQ(verbuch(*expert_, "1"), "4");
    EXPECT_EQ(pieces("^MALVB(" + id_ + ",1)", 1), "4");
    EXPECT_NE(pieces("^MALVB(" + id_ + ",1)", 8), "");
    EXPECT_EQ(global("^MALVB(" + id_ + ",1,\"V\")").substr(0, 8), "gebucht ");
    EXPECT_EQ(pieces("^MALVP(" + id_ + ",3)", 1), "4");
    EXPECT_EQ(verbuch(*expert_, "1"), "-3");
    EXPECT_EQ(verbuch(*expert_, "9"), "-2");

    // Printing a settled document is refused and makes nothing.
    server_.xecute("S $P(^MALVK(" + id_ + "),\"`\",14)=5");
    EXPECT_EQ(drucken(*expert_, "LASER1", "L", true, "1", ""), "0");
    EXPECT_EQ(global("^DRU(\"Q\",\"LASER1\",2)"), "");
    // A printer that is not the server's.
    server_.xecute("S $P(^MALVK(" + id_ + "),\"`\",14)=4");
    EXPECT_EQ(drucken(*expert_, "../etc", "L", true, "1", ""), "0");
    EXPECT_EQ(drucken(*expert_, "NOPRINTER", "L", true, "1", ""), "0");
}

TEST_F(MalvorinOutputTest, TheInformationListOfAllPositionsOrOneSubDocument) {
    make_document();
    ASSERT_EQ(drucken(*expert_, "LASER1", "L", false, "", ""), "1");
    const auto info = [&](std::vector<Argument> tail) {
        std::vector<Argument> args{ref("1"), ref("1"), ref(id_)};
        args.insert(args.end(), tail.begin(), tail.end());
        return list(*expert_, call(*expert_, "MALVORIN.Kopf", "GetInfo", std::move(args)));
    };
    const std::vector<std::string> all = info({ref("")});
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], "1|Schraube 1|-2|ST|||2||1|");
    EXPECT_EQ(info({ref(""), ref("")}), all);
    EXPECT_EQ(info({ref("1"), ref("L")}).size(), 3u);
    EXPECT_TRUE(info({ref("1"), ref("K")}).empty());
    // Another company's call names no document of company 1.
    EXPECT_TRUE(list(*expert_, call(*expert_, "MALVORIN.Kopf", "GetInfo", {ref("2"), ref("1"), ref(id_), ref("")}))
                    .empty());
}

// The printed lines show each position's article number and its quantity with the decimals the
// position editor shows for the article; the total under them is their sum as printed.
TEST_F(MalvorinOutputTest, APrintedSubDocumentShowsArticlesQuantitiesAndATotalThatAddsUp) {
    make_document();
    // Each position is worth 7,25 x 1,5 = 10,875, printed 10,88: three print 32,64, where the
    // unrounded sum prints 32,62 or 32,63. Position 1's article takes decimals.
    const auto position = [&](int p, const std::string& article, const std::string& quantity, const char* unit,
                              const char* decimals) {
        server_.xecute("S ^MALVP(" + id_ + "," + std::to_string(p) + ")=\"1`" + std::to_string(p) + "``" + article +
                       "```1`1`1`1`1`" + unit + "`ST`ST`ST`" + quantity + "`1`-1.5`1`0`" + decimals +
                       "`000001`7.25`A\"");
    };
    position(1, "200001", "0.125", "BTL", "1");
    position(2, "100001", "2", "ST", "0");
    position(3, "100002", "-3", "ST", "0");
    ASSERT_EQ(drucken(*expert_, "LASER1", "L", false, "", ""), "1");
    std::vector<std::filesystem::path> pdfs(std::filesystem::directory_iterator(server_.data_dir() / "spool" / "LASER1"), {});
    ASSERT_EQ(pdfs.size(), 1u);
    const std::string pdf = file_text(pdfs[0]);
    for (const char* text : {"(0,125 BTL) Tj", "(2 ST) Tj", "(-3 ST) Tj", "(200001) Tj", "(100001) Tj", "(100002) Tj",
                             "(Art.-Nr.) Tj", "(32,64) Tj"})
        EXPECT_NE(pdf.find(text), std::string::npos) << text;
    std::size_t lines = 0;
    for (auto at = pdf.find("(10,88) Tj"); at != std::string::npos; at = pdf.find("(10,88) Tj", at + 1)) ++lines;
    EXPECT_EQ(lines, 3u);
    // What is stored keeps its digits.
    EXPECT_EQ(pieces("^MALVB(" + id_ + ",1)", 1, 2), "2`L");
    EXPECT_EQ(pieces("^MALVB(" + id_ + ",1)", 5), "32.625");
}

// Faxen takes only the print expression's exact form and a fax number of digits; it never runs
// the expression.
TEST_F(MalvorinOutputTest, AFaxIsQueuedOrRefused) {
    make_document();
    const auto faxen = [&](const std::string& expression, const std::string& number) {
        return call(*expert_, "MALVORIN.Kopf", "Faxen",
                    {ref("1"), ref("1"), ref(expression), ref("L"), ref("70001"), val(number), val("TL " + belnr_),
                     val("Firma"), val("Herr \"X\""), ref("EXP"), ref("TL"), ref(belnr_),
                     {Value::date(67010), true}});
    };
    const std::string good = "$$DruckenLi^QXTLUtils(1,1," + belnr_ + ",54,\"EXP\",\"1\",0,0,\"\",67010)";
    struct Case {
        std::string expression, number;
    } refused[] = {
        {good, ""},
        {good, "0251 12ab"},
        {"$$DruckenLi^QXTLUtils(1,1," + belnr_ + ",54,\"E\"XP\",\"1\",0,0,\"\",67010)", "0251 1234"},
        {good + " K ^MALVK", "0251 1234"},
        {"$$DruckenLi^QXTLUtils(1,1," + belnr_ + ",54,\"EXP\",\"1\",0,0,\"\",67010,1)", "0251 1234"},
        {"$$DruckenKu^QXTLUtils(1,1," + belnr_ + ",54,\"EXP\",\"1\",0,0,\"\",67010,99999)", "0251 1234"},
        {"$$DruckenLi^QXTLUtils(2,1," + belnr_ + ",54,\"EXP\",\"1\",0,0,\"\",67010)", "0251 1234"},
        {"S ^X=1", "0251 1234"},
    };
    for (const Case& c : refused) EXPECT_EQ(faxen(c.expression, c.number), "0") << c.expression << " " << c.number;
    EXPECT_EQ(global("^DRU(\"FAX\")"), "");

    EXPECT_EQ(faxen(good, "+49 (251) 123-45/6"), "1");
    EXPECT_EQ(global("^DRU(\"FAX\",1,\"NR\")"), "+49 (251) 123-45/6");
    EXPECT_EQ(global("^DRU(\"FAX\",1,\"KONTAKT\")"), "Herr \"X\"");
    EXPECT_EQ(pieces("^MALVB(" + id_ + ",1)", 1, 2), "2`L");
    std::vector<std::filesystem::path> outbox(std::filesystem::directory_iterator(server_.data_dir() / "fax"), {});
    EXPECT_EQ(outbox.size(), 1u);
    // A faxed supplier document counts as printed: it can be booked.
    EXPECT_EQ(verbuch(*expert_, "1"), "4");
}

}  // namespace
}  // namespace orbisk::classes
