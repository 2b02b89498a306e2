#pragma once
#include <string>

namespace bws {

// A display name as the backend stores it and the rank screen shows it: NFC-normalised, with
// control characters, line breaks and direction overrides (embeddings, isolates) taken out and
// the white space at either end trimmed, then counted in characters as a reader sees them
// (grapheme clusters), not in bytes. The game checks a typed name with the same function before
// it sends it, so a refusal is shown to the player at once.
//   DisplayNameCheck c = CheckDisplayName(typed);  if (c.Ok()) send(c.name); else show(c.error);
struct DisplayNameCheck {
    enum class Error { None, NotText, Empty, TooShort, TooLong, Markup };
    Error error = Error::None;
    std::string name;  // the normalised name; empty when refused
    bool Ok() const { return error == Error::None; }
};

constexpr int DISPLAY_NAME_MIN = 2, DISPLAY_NAME_MAX = 25;  // characters; two covers a Chinese given name
constexpr int DISPLAY_NAME_MAX_POINTS = 100;               // code points, so joined emoji cannot grow a name without end

DisplayNameCheck CheckDisplayName(const std::string& typed);
// The error's code as the backend answers it ("DisplayNameTooShort", ...).
const char* DisplayNameErrorCode(DisplayNameCheck::Error e);

}  // namespace bws
