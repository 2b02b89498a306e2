/*
 * Gives backend tests a real service behind a real HTTP server, on SQLite in a temporary folder or
 * on a new PostgreSQL database. The constructor opens the store, sets the rules and only then
 * starts the server, so Url() can be used at once.
 */
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "backend/BackendService.h"
#include "server/core/BackendHttpServer.h"
#include "server/core/PgDb.h"
#include "tests/engine/content/ZipFixture.h"
#include "tests/online/PgCluster.h"
#include "tests/online/TableRules.h"

// Which store a backend test runs on; the same cases run on each.
enum class StoreKind { Sqlite, Postgres };

inline std::string StoreName(const ::testing::TestParamInfo<StoreKind>& i) {
    return i.param == StoreKind::Sqlite ? "SQLite" : "PostgreSQL";
}

// A backend service on a fresh store, served over HTTP on a free local port.
class ServedBackend {
public:
    explicit ServedBackend(StoreKind kind, bws::BackendHttpServer::Options opt = {}) {
        std::string target = kind == StoreKind::Sqlite ? dir.Path() + "/backend.sqlite" : PgCluster::Get().NewDatabase();
        service = std::make_unique<bws::BackendService>(bws::OpenSqlDb(target, 8));
        service->SetRules(std::make_shared<TableRules>());
        opt.host = "127.0.0.1";
        // Port 0 lets the system choose a free port, which Start() returns.
        opt.port = 0;
        server = std::make_unique<bws::BackendHttpServer>(*service, opt);
        port = server->Start();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port); }

    // Members are destroyed in reverse order: the server, then the service it was built on, then
    // the folder with the database file.
    fixture::TempDir dir;
    std::unique_ptr<bws::BackendService> service;
    std::unique_ptr<bws::BackendHttpServer> server;
    int port = -1;
};

// GTEST_SKIP returns from the function it stands in, so use this directly in a test body or SetUp.
#define SKIP_WITHOUT_POSTGRES(kind)                                                   \
    do {                                                                              \
        if ((kind) == StoreKind::Postgres && !PgCluster::Get().Ok())                  \
            GTEST_SKIP() << PgCluster::Get().Reason();                                \
    } while (0)
