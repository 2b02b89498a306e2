#pragma once
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

// How BackendManager reaches a backend: one request per operation with a JSON body and the
// session ticket of the last login. `done` is called exactly once, on any thread; requests are
// answered in the order they were sent.
class IBackendClient {
public:
    struct Result {
        int status = 0;            // HTTP-like status; 0 when the backend could not be reached
        std::string error;         // network failure text, or the backend's error code
        std::string errorMessage;  // the backend's explanation
        nlohmann::json body;
        bool Ok() const { return status >= 200 && status < 300; }
        // Worth sending again later: the backend was not reached or could not answer.
        bool Retryable() const { return status == 0 || status >= 500 || status == 429; }
    };

    virtual ~IBackendClient() = default;
    virtual void Send(const std::string& operation, const std::string& ticket, nlohmann::json body,
                      std::function<void(Result)> done) = 0;
    // "embedded <file>" or the server's address, for the log and the driver.
    virtual std::string Describe() const = 0;

    // A session ticket goes into a header line: only visible ASCII, no spaces, at most 512 bytes.
    static bool IsTicketText(const std::string& ticket) {
        if (ticket.empty() || ticket.size() > 512) return false;
        for (unsigned char c : ticket)
            if (c < 0x21 || c > 0x7e) return false;
        return true;
    }
};
