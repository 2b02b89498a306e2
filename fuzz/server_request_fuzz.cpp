// Feeds operation names and request bodies to the backend's request handler over an in-memory
// SQLite store, as the server does with what a client sends. An input is one flags byte (bit 0:
// send a valid session ticket), the operation name up to the first newline, then the body.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "backend/BackendService.h"

namespace {

struct Backend {
    std::unique_ptr<bws::BackendService> service;
    std::string ticket;
    int runs = 0;

    void Fresh() {
        service = std::make_unique<bws::BackendService>(bws::OpenSqlite(":memory:"));
        service->SetTitleData("Studio Blog Link", "https://example.org/blog");
        auto r = service->Handle("Login", "", {{"CustomId", "fuzz-player"}});
        ticket = r.body.value("SessionTicket", "");
        service->Handle("UpdateUserGold", ticket, {{"Amount", 500}});
        service->Handle("UpdateLeaderboardScore", ticket, {{"Value", 1200}});
        runs = 0;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Backend backend;
    // A fresh store now and then, so logins and writes never pile up into a slow run.
    if (!backend.service || ++backend.runs > 20000) backend.Fresh();
    if (size == 0) return 0;
    const bool withTicket = data[0] & 1;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    size_t nl = rest.find('\n');
    std::string op(rest.substr(0, nl == std::string_view::npos ? rest.size() : nl));
    std::string_view body = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    auto reply = backend.service->HandleText(op, withTicket ? backend.ticket : std::string(), body);
    if (reply.status < 200 || reply.status > 599) __builtin_trap();
    // What the server sends back must always print.
    std::string text = reply.body.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    if (text.empty()) __builtin_trap();
    return 0;
}
