#pragma once
#include <optional>
#include <string>

namespace bws {

// A run's replays as SubmitRun carries them and GetRunReplay hands them back: the replay text
// compressed with zlib, then base64 (so it travels inside the JSON body).
constexpr size_t MAX_RUN_PAYLOAD = 256 * 1024;       // the encoded text, as sent
constexpr size_t MAX_RUN_REPLAY_BYTES = 4 * 1024 * 1024;  // the replays once inflated

std::string EncodeRunReplays(const std::string& text);
// The replay text, or none (with the reason) when it is no such encoding or inflates beyond
// maxBytes; inflating stops there, so a small bomb costs no more than maxBytes.
std::optional<std::string> DecodeRunReplays(const std::string& payload, std::string& why,
                                            size_t maxBytes = MAX_RUN_REPLAY_BYTES);

}  // namespace bws
