#include "server/core/StaticFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <httplib.h>

#include <cstdlib>
#include <memory>

namespace bws {

namespace {

// A path of plain names: no empty, "." or ".." step, no backslash and no NUL.
bool IsPlainRelativePath(std::string_view rel) {
    if (rel.empty() || rel.find('\0') != std::string_view::npos || rel.find('\\') != std::string_view::npos) return false;
    size_t start = 0;
    for (;;) {
        const size_t slash = rel.find('/', start);
        const std::string_view step = rel.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (step.empty() || step == "." || step == "..") return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

// Whether the Accept-Encoding header lists that coding (and does not refuse it with q=0).
bool Accepts(const std::string& header, std::string_view coding) {
    size_t start = 0;
    while (start <= header.size()) {
        size_t comma = header.find(',', start);
        if (comma == std::string::npos) comma = header.size();
        std::string item = header.substr(start, comma - start);
        start = comma + 1;
        const size_t semi = item.find(';');
        std::string name = item.substr(0, semi);
        while (!name.empty() && name.front() == ' ') name.erase(0, 1);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        if (name != coding) continue;
        if (semi == std::string::npos) return true;
        std::string params = item.substr(semi + 1);
        const size_t q = params.find("q=");
        return q == std::string::npos || std::atof(params.c_str() + q + 2) > 0;
    }
    return false;
}

// The regular file at real path `file` (inside the root), open, or -1.
int OpenRegular(const std::string& file, struct stat& st) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return -1;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

StaticFiles::StaticFiles(const std::string& dir) {
    char* real = ::realpath(dir.c_str(), nullptr);
    struct stat st {};
    if (real && ::stat(real, &st) == 0 && S_ISDIR(st.st_mode)) m_root = real;
    else m_error = "cannot serve " + dir + ": not a folder";
    std::free(real);
}

std::string StaticFiles::MimeType(std::string_view path) {
    const size_t dot = path.rfind('.');
    const std::string_view ext = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
    if (ext == "html" || ext == "htm") return "text/html; charset=utf-8";
    if (ext == "js" || ext == "mjs") return "text/javascript; charset=utf-8";
    if (ext == "wasm") return "application/wasm";  // instantiateStreaming insists on it
    if (ext == "css") return "text/css; charset=utf-8";
    if (ext == "json") return "application/json";
    if (ext == "png") return "image/png";
    if (ext == "svg") return "image/svg+xml";
    if (ext == "ico") return "image/x-icon";
    if (ext == "xml") return "application/xml";
    if (ext == "txt") return "text/plain; charset=utf-8";
    return "application/octet-stream";
}

bool StaticFiles::Serve(const httplib::Request& req, httplib::Response& res) const {
    if (!Ok()) return false;
    std::string path = req.path == "/" ? "/brambleway.html" : req.path;
    if (path.empty() || path[0] != '/' || !IsPlainRelativePath(std::string_view(path).substr(1))) return false;
    // Links are followed only as far as their target stays inside the folder.
    char* real = ::realpath((m_root + path).c_str(), nullptr);
    if (!real) return false;
    const std::string file = real;
    std::free(real);
    if (file.compare(0, m_root.size() + 1, m_root + "/") != 0) return false;
    struct stat st {};
    int fd = OpenRegular(file, st);
    if (fd < 0) return false;

    // A compressed sibling made from this very file (not older than it) stands in for it.
    const std::string accept = req.get_header_value("Accept-Encoding");
    for (const auto& [suffix, coding] : {std::pair{".br", "br"}, std::pair{".gz", "gzip"}}) {
        if (!Accepts(accept, coding)) continue;
        struct stat cst {};
        const int cfd = OpenRegular(file + suffix, cst);
        if (cfd < 0) continue;
        if (cst.st_mtime < st.st_mtime) {
            ::close(cfd);
            continue;
        }
        ::close(fd);
        fd = cfd;
        st = cst;
        res.set_header("Content-Encoding", coding);
        break;
    }
    res.set_header("Vary", "Accept-Encoding");
    // An isolated page: it may use shared memory (a threaded build) and gets the finer clock.
    res.set_header("Cross-Origin-Opener-Policy", "same-origin");
    res.set_header("Cross-Origin-Embedder-Policy", "require-corp");
    // The page asks again each time it loads, so a new build is seen at once.
    res.set_header("Cache-Control", "no-cache");
    auto handle = std::shared_ptr<int>(new int(fd), [](int* f) {
        ::close(*f);
        delete f;
    });
    res.status = 200;
    const std::string type = MimeType(file);
    if (st.st_size == 0) {
        res.set_content("", type);
        return true;
    }
    // Streamed from the open file, so the page's data never sits whole in memory.
    res.set_content_provider(size_t(st.st_size), type, [handle](size_t offset, size_t length, httplib::DataSink& sink) {
        char buf[64 * 1024];
        const ssize_t n = ::pread(*handle, buf, std::min(length, sizeof buf), off_t(offset));
        return n > 0 && sink.write(buf, size_t(n));
    });
    return true;
}

void StaticFiles::AllowCrossOrigin(httplib::Server& server) {
    server.Options(R"(/v1/.*)", [](const httplib::Request&, httplib::Response& res) {
        res.status = 204;
        res.set_header("Access-Control-Allow-Methods", "POST, OPTIONS");
        res.set_header("Access-Control-Allow-Headers", "Authorization, Content-Type");
        res.set_header("Access-Control-Max-Age", "600");
    });
    server.set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
        res.set_header("Access-Control-Allow-Origin", "*");
    });
}

}  // namespace bws
