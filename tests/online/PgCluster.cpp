/*
 * Sets up a private PostgreSQL server by running initdb and pg_ctl through the shell, then hands
 * out new databases on it. The constructor does the whole start: find the tools, make a folder,
 * pass it to another account when root, run initdb, start the server. A step that fails leaves its
 * reason in m_reason and m_ok false, so callers check Ok() before NewDatabase(). The destructor
 * stops a running server before it deletes the folder.
 */
#include "tests/online/PgCluster.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <libpq-fe.h>

namespace fs = std::filesystem;

namespace {

// Binding to port 0 lets the kernel pick an unused port, which getsockname then reads back. The
// result is 0 when either call fails.
int FreePort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(s);
    return port;
}

std::string FindBin(const std::string& name) {
    std::vector<std::string> found;
    std::error_code ec;
    // A missing folder sets ec and gives an empty loop instead of an exception.
    for (auto& d : fs::directory_iterator("/usr/lib/postgresql", ec)) {
        fs::path p = d.path() / "bin" / name;
        if (fs::exists(p)) found.push_back(p.string());
    }
    // The last path in text order wins: with 15 and 16 installed, the tool under 16 is taken.
    std::sort(found.begin(), found.end());
    return found.empty() ? std::string() : found.back();
}

}  // namespace

PgCluster& PgCluster::Get() {
    static PgCluster c;
    return c;
}

PgCluster::PgCluster() {
    std::string initdb = FindBin("initdb");
    m_pgctl = FindBin("pg_ctl");
    if (initdb.empty() || m_pgctl.empty()) {
        m_reason = "PostgreSQL tests skipped: no initdb/pg_ctl under /usr/lib/postgresql (Debian package postgresql)";
        return;
    }
    char tmpl[] = "/tmp/bw-pg-XXXXXX";
    if (!mkdtemp(tmpl)) {
        m_reason = "PostgreSQL tests skipped: cannot make a temporary folder";
        return;
    }
    m_dir = tmpl;
    if (geteuid() == 0) {
        // PostgreSQL refuses to run as root: the cluster belongs to an unprivileged account.
        passwd* pw = getpwnam("postgres");
        if (!pw) pw = getpwnam("nobody");
        if (!pw) {
            m_reason = "PostgreSQL tests skipped: running as root and no unprivileged account (postgres, nobody)";
            return;
        }
        m_asUser = pw->pw_name;
        // mkdtemp makes the folder accessible to its owner only, so the other account could not
        // write there without this.
        if (chown(m_dir.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
            m_reason = "PostgreSQL tests skipped: cannot hand the cluster folder to " + m_asUser;
            return;
        }
    }
    std::string as = m_asUser.empty() ? "" : "runuser -u " + m_asUser + " -- ";
    std::string data = m_dir + "/data";
    // The other account may have no right to enter the current folder, so the shell moves to /
    // first.
    std::string cmd = "cd / && " + as + initdb + " -D " + data +
                      " -U bw -A trust -E UTF8 --no-sync >" + m_dir + "/initdb.log 2>&1";
    if (std::system(cmd.c_str()) != 0) {
        m_reason = "PostgreSQL tests skipped: initdb failed (see " + m_dir + "/initdb.log)";
        return;
    }
    // The port is released before the server binds it, so another process can take it in between.
    // A failed start is tried again with a new port, three attempts in all.
    for (int attempt = 0; attempt < 3 && !m_ok; ++attempt) {
        m_port = FreePort();
        cmd = "cd / && " + as + m_pgctl + " -D " + data + " -l " + m_dir + "/server.log -w -t 30 -o \"-p " +
              std::to_string(m_port) + " -k " + m_dir +
              " -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c max_connections=200\" start >/dev/null 2>&1";
        m_ok = std::system(cmd.c_str()) == 0;
    }
    if (!m_ok) m_reason = "PostgreSQL tests skipped: the server did not start (see " + m_dir + "/server.log)";
}

PgCluster::~PgCluster() {
    if (m_ok) {
        std::string as = m_asUser.empty() ? "" : "runuser -u " + m_asUser + " -- ";
        std::string cmd = "cd / && " + as + m_pgctl + " -D " + m_dir + "/data -m immediate stop >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0) {}
    }
    std::error_code ec;
    if (!m_dir.empty()) fs::remove_all(m_dir, ec);
}

std::string PgCluster::NewDatabase() {
    std::string base = "postgresql://bw@127.0.0.1:" + std::to_string(m_port) + "/";
    // The process id and the counter keep names apart: process 4321 makes t4321_1, then t4321_2.
    std::string name = "t" + std::to_string(getpid()) + "_" + std::to_string(++m_count);
    PGconn* c = PQconnectdb((base + "postgres").c_str());
    PGresult* r = PQexec(c, ("CREATE DATABASE " + name).c_str());  // a name made here, not outside input
    PQclear(r);
    PQfinish(c);
    return base + name;
}
