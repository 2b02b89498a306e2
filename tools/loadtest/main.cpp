// loadtest: many concurrent clients against a brambleway-server (logins, score updates,
// leaderboard reads); prints requests per second, latency percentiles and errors.
//   loadtest --url http://127.0.0.1:8080 --clients 64 --seconds 60
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace {

using Clock = std::chrono::steady_clock;

// Clients collect their own figures and merge them here once, under m, when they finish, so no
// request waits for the lock. main reads the totals without it, which is sound only after all
// threads are joined.
struct Totals {
    std::mutex m;
    std::vector<double> ms;
    long errors = 0;
};

void Client(const std::string& host, int port, int id, Clock::time_point end, Totals& totals) {
    httplib::Client http(host, port);
    http.set_keep_alive(true);
    http.set_tcp_nodelay(true);
    http.set_connection_timeout(5);
    http.set_read_timeout(10);
    // The seed depends on the id alone, so each client repeats its scores from run to run: id 0
    // seeds with 1, id 1 with 7920.
    std::mt19937 rng(unsigned(id) * 7919u + 1u);
    std::vector<double> ms;
    long errors = 0;
    std::string ticket;
    // Sends one request and records its time, failed ones included. A failure returns null and a
    // body that is not JSON returns a discarded value; neither is an object, so after a Login both
    // clear the ticket.
    auto call = [&](const std::string& op, const nlohmann::json& body) -> nlohmann::json {
        httplib::Headers h;
        if (!ticket.empty()) h.emplace("Authorization", "Bearer " + ticket);
        auto t0 = Clock::now();
        auto res = http.Post(("/v1/" + op).c_str(), h, body.dump(), "application/json");
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        if (!res || res->status != 200) {
            // Each client prints only its first three errors but counts them all.
            if (errors++ < 3)
                std::fprintf(stderr, "loadtest: %s: %s\n", op.c_str(),
                             res ? (std::to_string(res->status) + " " + res->body).c_str() : httplib::to_string(res.error()).c_str());
            return nullptr;
        }
        return nlohmann::json::parse(res->body, nullptr, false);
    };
    // The deadline is checked between requests, so a request already under way may finish after
    // it.
    for (long n = 0; Clock::now() < end; ++n) {
        if (n % 20 == 0) {
            // The account changes every 200 rounds, after ten logins: client 3 uses "load-3-0" for
            // n = 0 to 199, then "load-3-1".
            auto r = call("Login", {{"CustomId", "load-" + std::to_string(id) + "-" + std::to_string(n / 200)}});
            ticket = r.is_object() ? r.value("SessionTicket", "") : "";
            continue;
        }
        // Each block of 20 rounds thus holds 1 login, 10 score updates (odd n) and 9 leaderboard
        // reads.
        if (n % 2) call("UpdateLeaderboardScore", {{"Value", int(rng() % 100000)}});
        else call("GetLeaderboard", {{"StatisticName", "Score"}, {"StartPosition", 0}, {"MaxResultsCount", 99}});
    }
    std::lock_guard lock(totals.m);
    totals.ms.insert(totals.ms.end(), ms.begin(), ms.end());
    totals.errors += errors;
}

}  // namespace

int main(int argc, char** argv) {
    std::string url = "http://127.0.0.1:8080";
    int clients = 64, seconds = 60;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string k = argv[i];
        if (k == "--url") url = argv[i + 1];
        else if (k == "--clients") clients = std::max(1, std::atoi(argv[i + 1]));
        else if (k == "--seconds") seconds = std::max(1, std::atoi(argv[i + 1]));
        else {
            std::fprintf(stderr, "usage: loadtest [--url http://HOST:PORT] [--clients N] [--seconds S]\n");
            return 2;
        }
    }
    if (url.rfind("http://", 0) != 0) {
        std::fprintf(stderr, "loadtest: only http:// addresses\n");
        return 2;
    }
    std::string rest = url.substr(7);
    while (!rest.empty() && rest.back() == '/') rest.pop_back();
    auto colon = rest.rfind(':');
    std::string host = colon == std::string::npos ? rest : rest.substr(0, colon);
    int port = colon == std::string::npos ? 80 : std::atoi(rest.c_str() + colon + 1);

    Totals totals;
    auto start = Clock::now(), end = start + std::chrono::seconds(seconds);
    std::vector<std::thread> threads;
    // All clients share one end time. std::ref is needed because std::thread copies its arguments
    // and a mutex cannot be copied.
    for (int c = 0; c < clients; ++c) threads.emplace_back(Client, host, port, c, end, std::ref(totals));
    for (auto& t : threads) t.join();
    // Measured after the joins, so the rate also accounts for requests that ran past the deadline.
    double wall = std::chrono::duration<double>(Clock::now() - start).count();
    auto& ms = totals.ms;
    std::sort(ms.begin(), ms.end());
    // Needs ms sorted. With 200 samples p50 reads index 100; min keeps the index inside the
    // vector.
    auto pct = [&](double p) { return ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, size_t(p * double(ms.size())))]; };
    std::printf("clients %d, %.1f s: %zu requests, %.0f requests/s, p50 %.2f ms, p99 %.2f ms, max %.2f ms, errors %ld\n",
                clients, wall, ms.size(), double(ms.size()) / wall, pct(0.50), pct(0.99), ms.empty() ? 0.0 : ms.back(),
                totals.errors);
    return totals.errors ? 1 : 0;
}
