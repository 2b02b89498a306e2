#pragma once
#include <string>

// A throwaway PostgreSQL cluster for the tests, made with the distribution's initdb and pg_ctl on
// a free local port, run as an unprivileged account when the tests run as root. Started once per
// test process on first use; Reason() says why when it could not start.
//   if (!PgCluster::Get().Ok()) GTEST_SKIP() << PgCluster::Get().Reason();
//   std::string url = PgCluster::Get().NewDatabase();
class PgCluster {
public:
    static PgCluster& Get();
    bool Ok() const { return m_ok; }
    const std::string& Reason() const { return m_reason; }
    std::string NewDatabase();  // an empty database's address
    ~PgCluster();

private:
    PgCluster();
    bool m_ok = false;
    std::string m_reason, m_dir, m_pgctl, m_asUser;
    int m_port = 0;
    int m_count = 0;
};
