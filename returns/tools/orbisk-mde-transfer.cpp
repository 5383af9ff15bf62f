// orbisk-mde-transfer: a stand-in for the transfer program of the mobile data entry device.
// It writes the data file, then the semaphore file beside it (the data path up to its first
// ".txt", any case, followed by ".sw"), as the device's own program does once a transfer is
// complete. Options make it behave as a device that fails, is slow, never finishes or delivers a
// cut-off line, for the tests and for trying the returns program's "Pos MDE".
//
//   orbisk-mde-transfer [options] DATAFILE
//     --article A:Q   a line for article number or EAN A with quantity Q (repeatable);
//                     without it a few articles of the demo data
//     --empty         an empty data file
//     --broken        a cut-off line after the others
//     --delay S       wait S seconds (decimals allowed) before the semaphore
//     --launch        do the transfer in a process of its own and end at once, as a launcher
//                     script that starts the real transfer program does
//     --never         write the data file but no semaphore, and run until ended
//     --fail[=CODE]   write nothing and end with CODE (default 1)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

int usage()
{
    std::cerr << "usage: orbisk-mde-transfer [--article A:Q]... [--empty] [--broken] [--delay S] [--never]"
                 " [--fail[=CODE]] DATAFILE\n";
    return 2;
}

std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

std::string today()
{
    const std::time_t t = std::time(nullptr);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y%m%d", std::localtime(&t));
    return buf;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::pair<std::string, std::string>> articles;
    bool empty = false, broken = false, never = false, launch = false;
    double delay_s = 0;
    int fail = -1;
    std::string data;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--article" && i + 1 < argc) {
            const std::string v = argv[++i];
            const auto colon = v.rfind(':');
            if (colon == std::string::npos)
                return usage();
            articles.emplace_back(v.substr(0, colon), v.substr(colon + 1));
        } else if (a == "--empty") {
            empty = true;
        } else if (a == "--broken") {
            broken = true;
        } else if (a == "--never") {
            never = true;
        } else if (a == "--launch") {
            launch = true;
        } else if (a == "--delay" && i + 1 < argc) {
            delay_s = std::atof(argv[++i]);
        } else if (a == "--fail") {
            fail = 1;
        } else if (a.rfind("--fail=", 0) == 0) {
            fail = std::atoi(a.c_str() + 7);
        } else if (a.rfind("--", 0) == 0 || !data.empty()) {
            return usage();
        } else {
            data = a;
        }
    }
    const auto txt = lower(data).find(".txt");
    if (data.empty() || txt == std::string::npos)
        return usage();
    const std::string semaphore = data.substr(0, txt) + ".sw";

    if (fail >= 0) {
        std::cerr << "orbisk-mde-transfer: no connection to the device\n";
        return fail;
    }
    if (articles.empty())
        articles = {{"4009000000016", "12"}, {"900003", "2"}, {"900009", "1.5"}};
    if (launch) {
        const pid_t child = fork();
        if (child < 0)
            return 3;
        if (child > 0)
            return 0;
    }

    {
        std::ofstream out(data, std::ios::binary | std::ios::trunc);
        if (!out) {
            std::cerr << "orbisk-mde-transfer: cannot write " << data << "\n";
            return 3;
        }
        // Fields 1 to 3: device, date, running number; 4 article; 5 quantity; 6 unit.
        int n = 0;
        if (!empty)
            for (const auto& [article, quantity] : articles) {
                char number[16];
                std::snprintf(number, sizeof number, "%04d", ++n);
                out << "MDE01;" << today() << ';' << number << ';' << article << ';' << quantity << ";ST\r\n";
            }
        if (broken)
            out << "MDE01;" << today() << ";00";
        out.flush();
        if (!out) {
            std::cerr << "orbisk-mde-transfer: cannot write " << data << "\n";
            return 3;
        }
    }
    if (never) {
        // Never finishes, but does not outlive the program that started it.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() == 1)
            return 4;
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    }
    if (delay_s > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(delay_s));
    std::ofstream done(semaphore, std::ios::binary | std::ios::trunc);
    if (!done) {
        std::cerr << "orbisk-mde-transfer: cannot write " << semaphore << "\n";
        return 3;
    }
    return 0;
}
