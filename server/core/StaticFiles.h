#pragma once
#include <string>
#include <string_view>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace bws {

// A folder of static files for browsers: the built web page (brambleway-server --web DIR). Only
// regular files whose real path lies inside the folder are served, with their MIME type; "/" is
// the page brambleway.html. A sibling compressed ahead of time (NAME.br, NAME.gz, no older than
// NAME) is sent instead when the browser accepts that encoding.
//   StaticFiles web(dir); if (!web.Ok()) fail(web.Error()); ... if (!web.Serve(req, res)) res.status = 404;
class StaticFiles {
public:
    explicit StaticFiles(const std::string& dir);
    bool Ok() const { return !m_root.empty(); }
    const std::string& Error() const { return m_error; }
    // Answers a GET (or HEAD) of that path; false when there is no such file.
    bool Serve(const httplib::Request& req, httplib::Response& res) const;
    static std::string MimeType(std::string_view path);

    // Lets pages of any origin call the backend: CORS answers to preflights (OPTIONS) and
    // headers on every answer. Sessions travel as bearer tickets, never as cookies, so no
    // credentials are let through.
    static void AllowCrossOrigin(httplib::Server& server);

private:
    std::string m_root;  // the folder's real path
    std::string m_error;
};

}  // namespace bws
