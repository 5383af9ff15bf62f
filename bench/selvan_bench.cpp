// Selvan against a test server holding 10,000 own-consumption records of company 1, branch 0:
//   BM_ListeBisZumEnde   "Aktualisieren", then the list scrolled to its end, page by page (round
//                        trips and time), against its floor in the same run: the same records read
//                        straight from the store as the server reads them (list_ms, floor_ms,
//                        ratio); trips_ms is as many server calls answering nothing, and
//                        pingpong_ms as many exchanges of the same frames over loopback between
//                        two plain sockets (what this machine allows for the round trips)
//   BM_SpeicherLesen     that floor alone
//   BM_SatzSpeichern     "Speichern" of a record loaded by number (round trips per save)

#include "WindowBenchMain.h"
#include "SelvanFixture.h"

#include "platform/Process.h"
#include "server/store/Store.h"
#include "wire/Protocol.h"
#include "wire/Socket.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace orbisk;

namespace {

constexpr int saetze = 10000;
constexpr int seite = 10;  // records per server call

struct Umgebung {
    Umgebung()
    {
        platform::set_end_process_hook([](int) {});
        h.m(QStringLiteral("K ^SELV(1,1)"));
        for (int i = 1; i <= saetze;) {
            QStringList sets;
            for (int k = 0; k < 20 && i <= saetze; ++k, ++i)
                sets << QStringLiteral("^SELV(1,1,%1)=\"100001`%2`1260301`0`Teil %1```Grund`10`1`1`1`ST`4711``0`4711`1\"")
                            .arg(i)
                            .arg(i % 12 + 1);
            h.m(QStringLiteral("S ") + sets.join(QLatin1Char(',')));
        }
        h.m(QStringLiteral("S ^SELV(1,0)=%1").arg(saetze));
        fenster = &h.load();
        fenster->resize(900, 600);
        fenster->show();
        h.settle();
        // The replies of a scroll to the end as they go over the wire, for the bare exchange.
        bool fehler = false;
        QString seite_text = cacheapi::dbcall(QStringLiteral("D GET1F^QXUSLVA(\"\",\"\",\"\")"), fehler);
        for (;;) {
            antworten.push_back(wire::frame(wire::ValueReply{wire::Value::text(seite_text.toLatin1().toStdString())}));
            if (seite_text.isEmpty() || fehler)
                break;
            seite_text = cacheapi::dbcall(QStringLiteral("D GET1N^QXUSLVA"), fehler);
        }
    }
    selvan::testing::SelvanHarness h;
    selvan::FMStart* fenster = nullptr;
    std::vector<std::string> antworten;  // one frame per page, the empty last one included
};

std::unique_ptr<Umgebung> u;

Umgebung& umgebung()
{
    if (!u)
        u = std::make_unique<Umgebung>();
    return *u;
}

// The floor of the list: the same records read straight from the store as the server reads its
// pages, ten at a time by one scan down from where the last page ended, a read transaction each.
int speicher_lesen(store::Connection& store)
{
    int rows = 0;
    std::string last;
    for (int n = seite; n == seite;) {
        store::Transaction tx(store, false);
        n = 0;
        store.scan_back("SELV", {"1", "1"}, "", last, [&](const store::Subscripts& below, std::string_view value) {
            if (below.size() != 1 || below[0] == last)
                return true;
            last = below[0];
            benchmark::DoNotOptimize(value.data());
            ++rows;
            return ++n < seite;
        });
    }
    return rows;
}

// The round trips alone: as many server calls as the list makes, each answering nothing (a next
// page asked for after the last one).
void leere_aufrufe(std::uint64_t n)
{
    for (std::uint64_t i = 0; i < n; ++i) {
        bool fehler = false;
        benchmark::DoNotOptimize(cacheapi::dbcall(QStringLiteral("D GET1N^QXUSLVA"), fehler));
    }
}

// What a round trip costs below the program, the server and the frames' coding: one plain
// socket sends the next-page request, another on a thread of its own answers with the frame of
// the next page, over loopback with TCP_NODELAY as both sides have it.
class Gegenstelle {
public:
    explicit Gegenstelle(const std::vector<std::string>& antworten)
    {
        const int hoerer = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (hoerer < 0 || ::bind(hoerer, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(hoerer, 1) != 0
            || ::getsockname(hoerer, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            std::abort();
        faden_ = std::thread([hoerer, &antworten] {
            const int fd = ::accept(hoerer, nullptr, nullptr);
            ::close(hoerer);
            if (fd < 0)
                return;
            wire::set_no_delay(fd);
            std::string anfrage;
            for (std::size_t i = 0; ganz_lesen(fd, anfrage); ++i) {
                const std::string& a = antworten[i % antworten.size()];
                if (::send(fd, a.data(), a.size(), MSG_NOSIGNAL) != ssize_t(a.size()))
                    break;
            }
            ::close(fd);
        });
        socket_ = wire::Socket::connect("127.0.0.1", ntohs(addr.sin_port), std::chrono::seconds(5));
    }
    ~Gegenstelle()
    {
        socket_.close();
        faden_.join();
    }

    // n exchanges of the request for a next page and a page's reply.
    void austauschen(std::uint64_t n, const std::string& anfrage)
    {
        std::string antwort;
        for (std::uint64_t i = 0; i < n; ++i) {
            if (::send(socket_.fd(), anfrage.data(), anfrage.size(), MSG_NOSIGNAL) != ssize_t(anfrage.size())
                || !ganz_lesen(socket_.fd(), antwort))
                std::abort();
            benchmark::DoNotOptimize(antwort.data());
        }
    }

private:
    // One frame: its length, then that many bytes.
    static bool ganz_lesen(int fd, std::string& payload)
    {
        unsigned char kopf[4];
        if (!lesen(fd, reinterpret_cast<char*>(kopf), 4))
            return false;
        payload.resize(std::size_t(kopf[0]) << 24 | std::size_t(kopf[1]) << 16 | std::size_t(kopf[2]) << 8 | kopf[3]);
        return lesen(fd, payload.data(), payload.size());
    }
    static bool lesen(int fd, char* p, std::size_t n)
    {
        while (n > 0) {
            const ssize_t r = ::recv(fd, p, n, 0);
            if (r <= 0)
                return false;
            p += r;
            n -= std::size_t(r);
        }
        return true;
    }

    std::thread faden_;
    wire::Socket socket_;
};

// The list scrolled to its end and, in the same run, its floor: ratio = list / floor.
void BM_ListeBisZumEnde(benchmark::State& state)
{
    using Uhr = std::chrono::steady_clock;
    Umgebung& e = umgebung();
    selvan::FMStart& w = *e.fenster;
    cacheapi::Client& c = cacheapi::client();
    std::unique_ptr<store::Connection> store = store::Connection::open(e.h.server.data_dir() / "ORBISK.db");
    Gegenstelle gegenstelle(e.antworten);
    const std::string anfrage = wire::frame(wire::Xecute{"D GET1N^QXUSLVA"});
    std::uint64_t trips = 0;
    double liste_s = 0, boden_s = 0, aufrufe_s = 0, pingpong_s = 0;
    for (auto _ : state) {
        const std::uint64_t vorher = c.round_trips();
        const Uhr::time_point t0 = Uhr::now();
        w.Command1_Click();
        // As the list does when it is scrolled to its end: it asks for its last row, which loads
        // the pages up to it, and the row count grows ahead again.
        for (int vor = -1; vor != w.state().liste_anz;) {
            vor = w.state().liste_anz;
            w.LIST_GetData(w.LIST->row_count());
            QApplication::processEvents();
        }
        const Uhr::time_point t1 = Uhr::now();
        trips = c.round_trips() - vorher;
        benchmark::DoNotOptimize(speicher_lesen(*store));
        const Uhr::time_point t2 = Uhr::now();
        leere_aufrufe(trips);
        const Uhr::time_point t3 = Uhr::now();
        gegenstelle.austauschen(trips, anfrage);
        liste_s += std::chrono::duration<double>(t1 - t0).count();
        boden_s += std::chrono::duration<double>(t2 - t1).count();
        aufrufe_s += std::chrono::duration<double>(t3 - t2).count();
        pingpong_s += std::chrono::duration<double>(Uhr::now() - t3).count();
    }
    state.counters["rows"] = w.state().liste_anz;
    state.counters["round_trips"] = double(trips);
    state.counters["list_ms"] = benchmark::Counter(liste_s * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["floor_ms"] = benchmark::Counter(boden_s * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["trips_ms"] = benchmark::Counter(aufrufe_s * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["pingpong_ms"] = benchmark::Counter(pingpong_s * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = boden_s > 0 ? liste_s / boden_s : 0;
}
BENCHMARK(BM_ListeBisZumEnde)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SpeicherLesen(benchmark::State& state)
{
    Umgebung& e = umgebung();
    std::unique_ptr<store::Connection> store = store::Connection::open(e.h.server.data_dir() / "ORBISK.db");
    int rows = 0;
    for (auto _ : state)
        rows = speicher_lesen(*store);
    state.counters["rows"] = rows;
}
BENCHMARK(BM_SpeicherLesen)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SatzSpeichern(benchmark::State& state)
{
    selvan::FMStart& w = *umgebung().fenster;
    selvan::FMDaten& d = w.daten();
    cacheapi::Client& c = cacheapi::client();
    std::uint64_t trips = 0;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        d.evnr_alt.clear();
        d.EVNR->setText(QStringLiteral("5000"));
        d.EVNR_LostFocus();
        d.GRUND->setText(QStringLiteral("Grund %1").arg(++n));
        state.ResumeTiming();
        const std::uint64_t vorher = c.round_trips();
        d.BUSpeich_Click();
        trips = c.round_trips() - vorher;
    }
    state.counters["round_trips"] = double(trips);
}
BENCHMARK(BM_SatzSpeichern)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return orbisk::bench::window_bench_main(argc, argv, [] { u.reset(); });
}
