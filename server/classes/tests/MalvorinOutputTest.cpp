// Printing, faxing, booking and the information list of a return document over TCP, as the
// returns program reaches them: a document with positions, printed into the spool, booked.

#include "ProgramSession.h"
#include "server/classes/SpoolQueue.h"
#include "server/testing/StandInPrinter.h"
#include "server/testing/TestServer.h"
#include "wire/Client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace orbisk::classes {
namespace {

using wire::Argument;
using wire::Value;

// Builds a text argument with the Argument flag set; val below builds the same with it clear. The
// calls choose one or the other for each parameter position.
Argument ref(std::string s) { return {Value::text(std::move(s)), true}; }
Argument val(std::string s) { return {Value::text(std::move(s)), false}; }

// Each test gets a fresh TestServer and a client logged in as EXP. server_ is declared before
// expert_, so it is constructed first, and expert_'s initializer can already use server_.port().
class MalvorinOutputTest : public ::testing::Test {
protected:
    // Opens a new program session on this test's server, so a second user or a second clerk can
    // work beside expert_.
    std::unique_ptr<wire::Client> logged_in(const char* user, const char* password) {
        return program_session(server_.port(), user, password);
    }
    static std::string call(wire::Client& c, const char* cls, const char* method, std::vector<Argument> args) {
        // std::get throws if the reply is not a CallReply, so an error reply fails the test
        // instead of being read as an answer.
        return std::get<wire::CallReply>(c.call(wire::ClassCall{cls, method, std::move(args)})).answer.bytes;
    }
    // The rows of a list handle, read through QX.XW as the program does.
    static std::vector<std::string> list(wire::Client& c, const std::string& handle) {
        // Opens the QX.XW result set named Liste, runs it with the handle as its only parameter,
        // and keeps the first column of each row.
        auto rs = std::get<wire::HandleReply>(c.call(wire::ResultSetOpen{"QX.XW", "Liste"})).handle;
        auto reply = std::get<wire::Rows>(c.call(wire::ResultSetExecute{rs, {Value::text(handle)}, 1000}));
        std::vector<std::string> rows;
        for (const auto& r : reply.rows) rows.push_back(r[0].bytes);
        return rows;
    }

    // A new header of company 1, branch 1, supplier 70001, customer 99999: "id|number|...".
    static std::string new_header(wire::Client& c) {
        // Saves a header through KopfSpeich. make_document cuts the id and the document number out
        // of the answer this returns.
        return call(c, "MALVORIN.Kopf", "KopfSpeich",
                    {ref("1"), ref("1"), ref(""), val("NEU"), {Value::date(67000), false}, val("1"), val("EXP"),
                     val("01.06.24"), val("70001"), val("70001"), val("99999"), val("P"), val("G"), ref("A"), ref("")});
    }
    // A new header with positions: 1 and 2 want a customer and a supplier document, 3 a supplier
    // document only.
    void make_document() {
        // id_ is used below as the subscript of ^MALVK, ^MALVP and ^MALVB. belnr_ is the number
        // drucken, Verbuch and Faxen name the document by.
        const std::string answer = new_header(*expert_);
        id_ = answer.substr(0, answer.find('|'));
        // belnr_ runs from just after the first '|' to just before the last one. For an answer
        // "12|3456|X", id_ is "12" and belnr_ is "3456".
        belnr_ = answer.substr(answer.find('|') + 1, answer.rfind('|') - answer.find('|') - 1);
        for (int p = 1; p <= 3; ++p) {
            // The flags land in piece 22 of the position record. The later checks read piece 1
            // (the status that printing raises to 2 and booking to 4) and piece 6.
            const std::string flags = p == 3 ? "000001" : "000011";
            server_.xecute("S ^MALVP(" + id_ + "," + std::to_string(p) + ")=\"1`" + std::to_string(p) +
                           "``100001```1`1`1`1`1`ST`ST`ST`ST`-2`-2`-2`-2`0`0`" + flags + "`5`A\"");
            // The BEZ1 node holds the text the PDF check looks for ("Schraube 1" to "Schraube 3").
            server_.xecute("S ^MALVP(" + id_ + "," + std::to_string(p) + ",\"BEZ1\")=\"Schraube " +
                           std::to_string(p) + "\"");
        }
    }
    std::string drucken(wire::Client& c, const char* printer, const char* kind, bool existing, const char* sub,
                        const char* customer) {
        // Answers seen below: "1" means printed and taken by the queue, "0" means refused with
        // nothing made, "2" means printed but the queue did not take it. existing and sub select a
        // reprint of a sub-document that already exists.
        return call(c, "MALVORIN.Kopf", "drucken",
                    {ref("1"), ref("1"), val(belnr_), ref(printer), ref("EXP"), ref("1"), ref(kind),
                     {Value::boolean(false), true}, {Value::boolean(existing), true}, ref(sub),
                     {Value::date(67010), false}, ref(customer)});
    }
    // $G yields "" for an undefined node, so a node that was never written compares equal to "".
    std::string global(const std::string& ref) { return server_.xecute("S P0=$G(" + ref + ")"); }
    // Pieces from..to of a node.
    std::string pieces(const std::string& ref, int from, int to = 0) {
        // With to left at 0 only the single piece from is returned; a range comes back joined by
        // backticks. For a node "2`L`...", pieces(ref, 1, 2) gives "2`L".
        return server_.xecute("S P0=$P($G(" + ref + "),\"`\"," + std::to_string(from) + "," +
                              std::to_string(to ? to : from) + ")");
    }
    std::string verbuch(wire::Client& c, const char* sub) {
        // sub is the sub-document number. The answers seen are "4" for booked, "-4" for a user who
        // is not an expert, "-3" for one already booked, and "-2" for a customer document or a
        // number with no sub-document.
        return call(c, "MALVORIN.Kopf", "Verbuch", {ref("1"), ref("1"), val(belnr_), ref(sub), val("X"), {Value::number("1"), false}});
    }

    testing::TestServer server_;
    // Initialized after server_ because of declaration order; it would reach a server not yet
    // started if the two were swapped.
    std::unique_ptr<wire::Client> expert_ = logged_in("EXP", "Retouren-Exp1");
    std::string id_, belnr_;
};

std::string file_text(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    // Reads the whole file in binary mode, so the PDF's bytes are searched as they were written.
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(MalvorinOutputTest, ADocumentFromPrintingToBooking) {
    make_document();
    // Before anything is printed TestKL answers "1|1"; after the supplier document alone it
    // answers "1|0" (checked further down).
    EXPECT_EQ(call(*expert_, "MALVORIN.Pos", "TestKL", {ref(id_)}), "1|1");

    // The supplier document: all three positions, written into LASER1's spool.
    EXPECT_EQ(drucken(*expert_, "LASER1", "L", false, "", ""), "1");
    // Each printer id has its own folder under the data directory's spool.
    const auto folder = server_.data_dir() / "spool" / "LASER1";
    ASSERT_TRUE(std::filesystem::is_directory(folder));
    // Collects the folder's entries; exactly one file must be there after one print.
    std::vector<std::filesystem::path> pdfs(std::filesystem::directory_iterator(folder), {});
    ASSERT_EQ(pdfs.size(), 1u);
    const std::string pdf = file_text(pdfs[0]);
    EXPECT_TRUE(pdf.starts_with("%PDF"));
    // The texts are searched in the raw PDF bytes, so they must be stored there readable as plain
    // text.
    for (const std::string& text : {std::string("Schraube 1"), std::string("Schraube 2"), std::string("Schraube 3"),
                                    std::string("Tavelund Handels GmbH"), "Lieferantenbeleg " + belnr_})
        EXPECT_NE(pdf.find(text), std::string::npos) << text;
    // The queue node ^DRU("Q","LASER1",1) names the spooled file, which ties the queue entry to
    // this printout.
    EXPECT_NE(global("^DRU(\"Q\",\"LASER1\",1)").find(pdfs[0].filename().string()), std::string::npos);
    // Sub-document 1 now has status 2 and kind L. Position 3's status is 2 and its piece 6 names
    // sub-document 1.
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
    // SAB's group makes the call answer -4 before any check of the sub-document.
    EXPECT_EQ(verbuch(*helper, "1"), "-4");
    EXPECT_EQ(verbuch(*expert_, "2"), "-2");  // the customer document
    EXPECT_EQ(verbuch(*expert_, "1"), "4");
    EXPECT_EQ(pieces("^MALVB(" + id_ + ",1)", 1), "4");
    // Booking fills piece 8 of the sub-document record, and its "V" node begins with "gebucht ".
    EXPECT_NE(pieces("^MALVB(" + id_ + ",1)", 8), "");
    EXPECT_EQ(global("^MALVB(" + id_ + ",1,\"V\")").substr(0, 8), "gebucht ");
    EXPECT_EQ(pieces("^MALVP(" + id_ + ",3)", 1), "4");
    EXPECT_EQ(verbuch(*expert_, "1"), "-3");
    EXPECT_EQ(verbuch(*expert_, "9"), "-2");

    // Printing a settled document is refused and makes nothing.
    server_.xecute("S $P(^MALVK(" + id_ + "),\"`\",14)=5");
    EXPECT_EQ(drucken(*expert_, "LASER1", "L", true, "1", ""), "0");
    // No second queue entry was written for the refused print.
    EXPECT_EQ(global("^DRU(\"Q\",\"LASER1\",2)"), "");
    // A printer that is not the server's.
    server_.xecute("S $P(^MALVK(" + id_ + "),\"`\",14)=4");
    // A name with a path part and a name the server does not know are both refused, even for a
    // reprint that would otherwise be allowed.
    EXPECT_EQ(drucken(*expert_, "../etc", "L", true, "1", ""), "0");
    EXPECT_EQ(drucken(*expert_, "NOPRINTER", "L", true, "1", ""), "0");
}

TEST_F(MalvorinOutputTest, TheInformationListOfAllPositionsOrOneSubDocument) {
    make_document();
    ASSERT_EQ(drucken(*expert_, "LASER1", "L", false, "", ""), "1");
    // GetInfo takes company, branch and header id followed by the tail arguments. It answers a
    // list handle, which list() reads row by row.
    const auto info = [&](std::vector<Argument> tail) {
        std::vector<Argument> args{ref("1"), ref("1"), ref(id_)};
        args.insert(args.end(), tail.begin(), tail.end());
        return list(*expert_, call(*expert_, "MALVORIN.Kopf", "GetInfo", std::move(args)));
    };
    const std::vector<std::string> all = info({ref("")});
    ASSERT_EQ(all.size(), 3u);
    // The first row is position 1 with its BEZ1 text and the -2 and ST from its record.
    EXPECT_EQ(all[0], "1|Schraube 1|-2|ST|||2||1|");
    // A second empty argument selects the same rows as one.
    EXPECT_EQ(info({ref(""), ref("")}), all);
    // Sub-document 1 of kind L holds all three positions. No customer document has been printed
    // yet, so kind K with sub-document 1 gives none.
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
        // The record carries the article in piece 4, the unit in piece 12, the quantity in piece
        // 16, -1.5 in piece 18, the decimals in piece 21 and 7.25 in piece 23.
        server_.xecute("S ^MALVP(" + id_ + "," + std::to_string(p) + ")=\"1`" + std::to_string(p) + "``" + article +
                       "```1`1`1`1`1`" + unit + "`ST`ST`ST`" + quantity + "`1`-1.5`1`0`" + decimals +
                       "`000001`7.25`A\"");
    };
    // 0.125 prints with a decimal comma as "0,125 BTL"; the whole-number quantities print without
    // decimals.
    position(1, "200001", "0.125", "BTL", "1");
    position(2, "100001", "2", "ST", "0");
    position(3, "100002", "-3", "ST", "0");
    ASSERT_EQ(drucken(*expert_, "LASER1", "L", false, "", ""), "1");
    std::vector<std::filesystem::path> pdfs(std::filesystem::directory_iterator(server_.data_dir() / "spool" / "LASER1"), {});
    ASSERT_EQ(pdfs.size(), 1u);
    const std::string pdf = file_text(pdfs[0]);
    // "(text) Tj" is PDF's operator for showing a literal string, so each check needs that exact
    // string on a page.
    for (const char* text : {"(0,125 BTL) Tj", "(2 ST) Tj", "(-3 ST) Tj", "(200001) Tj", "(100001) Tj", "(100002) Tj",
                             "(Art.-Nr.) Tj", "(32,64) Tj"})
        EXPECT_NE(pdf.find(text), std::string::npos) << text;
    std::size_t lines = 0;
    // Each search resumes one byte past the last match, counting every occurrence once. There is
    // one "10,88" per position line.
    for (auto at = pdf.find("(10,88) Tj"); at != std::string::npos; at = pdf.find("(10,88) Tj", at + 1)) ++lines;
    EXPECT_EQ(lines, 3u);
    // What is stored keeps its digits.
    EXPECT_EQ(pieces("^MALVB(" + id_ + ",1)", 1, 2), "2`L");
    // The stored value keeps all digits: 3 x 10,875 = 32.625. The printed total is instead the sum
    // of the three rounded lines, 3 x 10,88 = 32,64.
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
    // The only expression form accepted: company 1, branch 1, this document, with the user and
    // date the call also passes.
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
    // No refused call left anything under ^DRU("FAX").
    EXPECT_EQ(global("^DRU(\"FAX\")"), "");

    // Plus signs, spaces, parentheses, dashes and slashes around the digits are accepted. The
    // number is stored exactly as typed.
    EXPECT_EQ(faxen(good, "+49 (251) 123-45/6"), "1");
    EXPECT_EQ(global("^DRU(\"FAX\",1,\"NR\")"), "+49 (251) 123-45/6");
    // The contact's quotes survive storage unchanged.
    EXPECT_EQ(global("^DRU(\"FAX\",1,\"KONTAKT\")"), "Herr \"X\"");
    // Faxing marks sub-document 1 as printed, with kind L, just as printing does.
    EXPECT_EQ(pieces("^MALVB(" + id_ + ",1)", 1, 2), "2`L");
    std::vector<std::filesystem::path> outbox(std::filesystem::directory_iterator(server_.data_dir() / "fax"), {});
    // One file is written to the fax outbox under the data directory.
    EXPECT_EQ(outbox.size(), 1u);
    // A faxed supplier document counts as printed: it can be booked.
    EXPECT_EQ(verbuch(*expert_, "1"), "4");
}


// ---- the hand-off to the print queue --------------------------------------------------------

void write_printers_conf(const testing::TestServer& server, const std::string& text) {
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete before the next line runs. Binary mode keeps a BOM and CRLF as given.
    std::ofstream(server.data_dir() / "printers.conf", std::ios::binary) << text;
}

// The server's log lines that hold every one of the texts.
std::vector<std::string> log_lines(const testing::TestServer& server, std::vector<std::string> texts) {
    std::vector<std::string> out;
    // A line is kept only if it contains every text. An empty texts list keeps every line.
    for (const std::string& line : server.log()) {
        bool all = true;
        for (const std::string& t : texts) all = all && line.find(t) != std::string::npos;
        if (all) out.push_back(line);
    }
    return out;
}

std::vector<std::filesystem::path> files_in(const std::filesystem::path& dir) {
    // Answers empty for a folder that does not exist, where directory_iterator would throw.
    if (!std::filesystem::is_directory(dir)) return {};
    return {std::filesystem::directory_iterator(dir), {}};
}

TEST(PrintQueueNames, EveryNameCupsTakesButNoneThatReadsAsAnOption) {
    struct Case {
        std::string name;
        bool taken;
    } cases[] = {
        {"ORB_PDF", true},   {"ORB.PDF", true},   {"ORB@LAGER", true}, {"Buero-HP:4250", true},
        {"x", true},         {std::string(127, 'q'), true},
        {"", false},         {"-d", false},       {"-", false},        {"a b", false},
        {"a\tb", false},     {"a/b", false},      {"a#b", false},      {"a\"b", false},
        {"a'b", false},      {"K\xc3\xbc" "che", false},                {std::string(128, 'q'), false},
    };
    // The cases set the rules: 127 characters are taken and 128 are not. Empty, a leading '-',
    // whitespace, '/', '#', quotes and bytes above 0x7F are all refused.
    for (const Case& c : cases) EXPECT_EQ(spool::valid_queue_name(c.name), c.taken) << c.name;
}

TEST(PrinterTable, ReadAsAnOperatorWritesItAndEveryLineNotTakenNamedWithItsNumber) {
    const std::string text =
        "\xEF\xBB\xBF# printer id = queue\r\n"
        "  LASER1 =  ORB.PDF   # the PDF queue\r\n"
        "\n"
        "LASER2=ORB@LAGER\n"
        "LASER3: ORB_PDF\n"
        "laser4 = ORB_PDF\n"
        "LASER5 = -o\n"
        "LASER5 = a/b\n"
        "LASER1 = OTHER\n"
        "LASER6\n"
        "LASER7 =\n"
        "LASER5 = ORB PDF";
    const spool::PrinterTable t =
        spool::parse_printer_table(text, {"LASER1", "LASER2", "LASER4", "LASER5", "LASER6", "LASER7"});
    // A line for an id that is no server printer is named, but kept for when it becomes one.
    ASSERT_EQ(t.taken.size(), 3u);
    EXPECT_EQ(t.taken[0].number, 2);
    EXPECT_EQ(t.taken[0].id, "LASER1");
    EXPECT_EQ(t.taken[0].queue, "ORB.PDF");
    EXPECT_EQ(t.taken[1].number, 4);
    EXPECT_EQ(t.taken[1].queue, "ORB@LAGER");
    EXPECT_EQ(t.taken[2].id, "laser4");
    struct Want {
        int number;
        std::string id, why;
    } want[] = {
        {5, "LASER3", "\":\" in place of \"=\""},
        {6, "laser4", "printer ids are exact: LASER4"},
        {7, "LASER5", "starts with \"-\""},
        {8, "LASER5", "holds \"/\""},
        {9, "LASER1", "earlier line"},
        {10, "LASER6", "no \"=\""},
        {11, "LASER7", "no queue name"},
        {12, "LASER5", "blank"},
    };
    // Refused lines come in file order, each with its line number. LASER5's three bad lines are
    // each named on their own.
    ASSERT_EQ(t.refused.size(), std::size(want));
    for (std::size_t i = 0; i < std::size(want); ++i) {
        EXPECT_EQ(t.refused[i].number, want[i].number) << i;
        EXPECT_EQ(t.refused[i].id, want[i].id) << i;
        // The reason is matched by substring, so it may carry more words than the wanted part.
        EXPECT_NE(t.refused[i].why.find(want[i].why), std::string::npos) << t.refused[i].why;
    }
}

TEST_F(MalvorinOutputTest, APrintIsHandedToItsQueueAsOneArgumentVectorAndLogged) {
    // The script records its arguments and, when $4 is an existing file, answers as a queue does.
    // With "-d ORB.PDF -- path", $2 is ORB.PDF, so it echoes "request id is ORB.PDF-7", which the
    // log reports as "job ORB.PDF-7".
    testing::StandInPrinter lp(server_.data_dir(), std::string(testing::StandInPrinter::record_arguments) +
                                                       "\ntest -f \"$4\" && echo \"request id is $2-7 (1 file(s))\"");
    // BOM, leading spaces, a trailing comment and a blank line are all accepted here, so no line
    // of this file is refused.
    write_printers_conf(server_, "\xEF\xBB\xBF# id = queue\n  LASER1 =  ORB.PDF  # PDF\n\nLASER2=ORB@LAGER\n");
    make_document();
    ASSERT_EQ(drucken(*expert_, "LASER1", "L", false, "", ""), "1");
    const std::vector<std::filesystem::path> spooled = files_in(server_.data_dir() / "spool" / "LASER1");
    ASSERT_EQ(spooled.size(), 1u);
    // The queue and the path go as separate arguments, and "--" ends the options before the path.
    EXPECT_EQ(lp.lines("args"), (std::vector<std::string>{"-d", "ORB.PDF", "--", spooled[0].string()}));
    const auto logged = log_lines(server_, {"print LASER1 to queue ORB.PDF", "company 1 document " + belnr_ + " L1",
                                            "user EXP", spooled[0].filename().string(), "job ORB.PDF-7"});
    EXPECT_EQ(logged.size(), 1u);
    EXPECT_TRUE(log_lines(server_, {"printers.conf"}).empty()) << "every line was taken";

    ASSERT_EQ(drucken(*expert_, "LASER2", "K", false, "", "99999"), "1");
    // The second print, on LASER2, goes to the queue that LASER2's line names.
    EXPECT_EQ(lp.lines("args").at(1), "ORB@LAGER");
}

// A queue that refuses the printout, or a command that cannot start: the sub-document is printed
// and stays so, its printout kept in the spool, and the answer says the queue did not take it.
TEST_F(MalvorinOutputTest, APrintTheQueueRefusesStaysPrintedWithItsPrintoutKeptForAReprint) {
    write_printers_conf(server_, "LASER1 = ORB_PDF\n");
    make_document();
    {
        // The block ends this printer's lifetime before the next part of the test.
        testing::StandInPrinter lp(server_.data_dir(),
                                   "echo \"lp: Destination $2 is not accepting jobs.\" >&2\nexit 1");
        // The script writes to stderr and exits 1; the answer is "2".
        EXPECT_EQ(drucken(*expert_, "LASER1", "L", false, "", ""), "2");
    }
    // The stored state matches that of a successful print, so the document can be reprinted later.
    EXPECT_EQ(pieces("^MALVB(" + id_ + ",1)", 1, 2), "2`L");
    EXPECT_EQ(pieces("^MALVP(" + id_ + ",3)", 1), "2");
    EXPECT_EQ(call(*expert_, "MALVORIN.Pos", "TestKL", {ref(id_)}), "1|0");
    const std::vector<std::filesystem::path> spooled = files_in(server_.data_dir() / "spool" / "LASER1");
    ASSERT_EQ(spooled.size(), 1u);
    EXPECT_EQ(spooled[0].extension(), ".pdf");
    EXPECT_NE(global("^DRU(\"Q\",\"LASER1\",1)").find(spooled[0].filename().string()), std::string::npos);
    EXPECT_EQ(log_lines(server_, {"print LASER1 to queue ORB_PDF", "failed, exit status 1", "not accepting jobs"})
                  .size(),
              1u);

    // A command path that does not exist cannot start; the answer is still "2". The variable is
    // unset afterwards so later prints use the default command.
    setenv("ORBISK_PRINT_COMMAND", (server_.data_dir() / "no-such-lp").c_str(), 1);
    EXPECT_EQ(drucken(*expert_, "LASER1", "L", true, "1", ""), "2");
    unsetenv("ORBISK_PRINT_COMMAND");
    EXPECT_EQ(log_lines(server_, {"print LASER1", "cannot start", "no-such-lp"}).size(), 1u);

    // The reprint once the queue takes it again.
    testing::StandInPrinter lp(server_.data_dir(), "exit 0");
    // A reprint of sub-document 1 succeeds once the command exits 0.
    EXPECT_EQ(drucken(*expert_, "LASER1", "L", true, "1", ""), "1");
}

// The print command runs after the commit: another clerk's save does not wait for it.
TEST_F(MalvorinOutputTest, AnotherSessionSavesWhileThePrintCommandRuns) {
    // The script marks that it started, then waits for release (at most 400 x 0.05 s = 20 s), then
    // marks that it ended.
    testing::StandInPrinter lp(server_.data_dir(),
                               "touch \"$DIR/started\"\n"
                               "i=0\n"
                               "while [ ! -f \"$DIR/release\" ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done\n"
                               "touch \"$DIR/ended\"\n");
    write_printers_conf(server_, "LASER1 = ORB_PDF\n");
    make_document();
    std::string answer;
    // The print runs on its own session in a thread, so this thread is free to save while the
    // command blocks.
    std::thread printing([&] {
        auto clerk = logged_in("EXP", "Retouren-Exp1");
        answer = drucken(*clerk, "LASER1", "L", false, "", "");
    });
    // Waits at most 4000 x 5 ms = 20 s for the command to start.
    for (int i = 0; i < 4000 && !lp.has("started"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(lp.has("started"));

    auto other = logged_in("SAB", "Verkauf-Sab1");
    EXPECT_NE(new_header(*other), "");
    // If the save had waited for the print command, the command would only have ended after its 20
    // s timeout, and "ended" would already exist.
    EXPECT_FALSE(lp.has("ended")) << "the save waited for the print command";
    lp.touch("release");
    printing.join();
    EXPECT_EQ(answer, "1");
    EXPECT_EQ(pieces("^MALVB(" + id_ + ",1)", 1, 2), "2`L");
}

// A line of printers.conf that is not taken is named in the log at start-up, and a print on the
// printer it was meant for prints nothing and changes nothing.
TEST_F(MalvorinOutputTest, APrinterWhoseLineIsNotTakenPrintsNothingAndTheLogSaysWhy) {
    testing::StandInPrinter lp(server_.data_dir(), testing::StandInPrinter::record_arguments);
    write_printers_conf(server_, "LASER1: ORB_PDF\nlaser2 = ORB_LAGER\n");
    // The restart makes the server read printers.conf at start-up. expert_ is then logged in again
    // so that the calls below reach the restarted server.
    server_.restart();
    expert_ = logged_in("EXP", "Retouren-Exp1");
    const std::string file = (server_.data_dir() / "printers.conf").string();
    EXPECT_EQ(log_lines(server_, {file + " line 1 not used", "\":\" in place of \"=\""}).size(), 1u);
    EXPECT_EQ(log_lines(server_, {file + " line 2 not used", "printer ids are exact: LASER2"}).size(), 1u);

    make_document();
    EXPECT_EQ(drucken(*expert_, "LASER1", "L", false, "", ""), "0");
    EXPECT_EQ(drucken(*expert_, "LASER2", "K", false, "", "99999"), "0");
    // No sub-document record was made, position 3 keeps status 1, no queue entry exists, and no
    // command ran.
    EXPECT_EQ(server_.xecute("S P0=$D(^MALVB(" + id_ + "))"), "0");
    EXPECT_EQ(pieces("^MALVP(" + id_ + ",3)", 1), "1");
    EXPECT_EQ(server_.xecute("S P0=$D(^DRU(\"Q\",\"LASER1\"))+$D(^DRU(\"Q\",\"LASER2\"))"), "0");
    EXPECT_FALSE(lp.has("args"));
    EXPECT_EQ(log_lines(server_, {"print LASER1 refused", "line 1"}).size(), 1u);

    // Mended while the server runs: read again at the next print, and taken.
    write_printers_conf(server_, "LASER1 = ORB_PDF\n");
    // Rewriting the file is enough: it is read again at this print, with no restart.
    EXPECT_EQ(drucken(*expert_, "LASER1", "L", false, "", ""), "1");
    EXPECT_EQ(lp.lines("args").at(1), "ORB_PDF");
}

}  // namespace
}  // namespace orbisk::classes
