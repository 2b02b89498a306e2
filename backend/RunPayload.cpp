/*
 * Packs replay text as zlib inside base64 and unpacks it again. Decoding bounds the payload before
 * allocating, inflates in 16 KiB pieces with the total checked after each, and accepts one
 * complete stream only; a refusal leaves its reason in why.
 */
#include "backend/RunPayload.h"

#include <vector>

#include <sodium.h>
#include <zlib.h>

namespace bws {

std::string EncodeRunReplays(const std::string& text) {
    uLongf size = compressBound(uLong(text.size()));
    std::vector<unsigned char> z(size);
    // compress2 lowers size from the bound to the bytes written. Failure gives an empty string,
    // which DecodeRunReplays refuses.
    if (compress2(z.data(), &size, reinterpret_cast<const Bytef*>(text.data()), uLong(text.size()), 9) != Z_OK) return {};
    std::string b64(sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(b64.data(), b64.size(), z.data(), size, sodium_base64_VARIANT_ORIGINAL);
    b64.pop_back();  // its terminating NUL
    return b64;
}

std::optional<std::string> DecodeRunReplays(const std::string& payload, std::string& why, size_t maxBytes) {
    if (payload.empty()) {
        why = "no replays";
        return std::nullopt;
    }
    if (payload.size() > MAX_RUN_PAYLOAD) {
        why = "the replays are larger than " + std::to_string(MAX_RUN_PAYLOAD) + " bytes";
        return std::nullopt;
    }
    std::vector<unsigned char> z(payload.size());
    size_t zlen = 0;
    // Base64 decodes to fewer bytes than it has characters, so z is large enough. With no end
    // pointer passed, unparsed trailing characters fail too.
    if (sodium_base642bin(z.data(), z.size(), payload.data(), payload.size(), nullptr, &zlen, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0) {
        why = "the replays are not base64";
        return std::nullopt;
    }
    z_stream s{};
    if (inflateInit(&s) != Z_OK) {
        why = "cannot inflate";
        return std::nullopt;
    }
    s.next_in = z.data();
    s.avail_in = uInt(zlen);
    std::string out;
    char buf[16 * 1024];
    int rc = Z_OK;
    while (rc == Z_OK) {
        s.next_out = reinterpret_cast<Bytef*>(buf);
        s.avail_out = sizeof buf;
        rc = inflate(&s, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        out.append(buf, sizeof buf - s.avail_out);
        if (out.size() > maxBytes) {
            inflateEnd(&s);
            why = "the replays inflate beyond " + std::to_string(maxBytes) + " bytes";
            return std::nullopt;
        }
        // Only spare output room proves the input ran out; a full buffer may have more output
        // pending, so that case goes round again.
        if (rc == Z_OK && s.avail_in == 0 && s.avail_out != 0) rc = Z_BUF_ERROR;  // cut short
    }
    inflateEnd(&s);
    if (rc != Z_STREAM_END || s.avail_in != 0) {
        why = "the replays are not a whole zlib stream";
        return std::nullopt;
    }
    return out;
}

}  // namespace bws
