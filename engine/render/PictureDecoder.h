#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace eng {

// Pixels of a decoded picture: rows top to bottom, `channels` bytes a pixel (4: R, G, B, A;
// 3: R, G, B), no padding between rows.
struct DecodedPicture {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::unique_ptr<uint8_t[]> pixels;
    size_t Bytes() const { return size_t(width) * size_t(height) * size_t(channels); }
};

// The longest side of a picture the game shows. Larger ones are refused from their header, before
// any decoder is handed them: a picture of a few bytes may declare sides that take gigabytes.
constexpr uint32_t MAX_PICTURE_SIDE = 4096;

// Width and height from a PNG's signature and IHDR chunk; false when the bytes do not begin so.
bool ReadPngSides(const uint8_t* data, size_t size, uint32_t& width, uint32_t& height);

// "" when the bytes are a PNG whose sides are within MAX_PICTURE_SIDE; else why not, to follow the
// picture's name in an error line ("is 30000 x 30000 pixels, more than 4096 on a side").
std::string CheckPictureHeader(const uint8_t* data, size_t size);

// Decodes the plain kind of PNG the content is made of: 8 bits a channel, RGBA or RGB, not
// interlaced, with no chunk that asks for a colour conversion (gamma, colour profile, a
// transparent colour). The bytes come out exactly as libpng reads them, as SDL_image's loader
// would give them. False for any other picture and for a damaged one: those are left to the
// general loader, which also says what is wrong with them (a picture that CheckPictureHeader
// refuses is refused here too). Safe on any thread.
bool DecodePlainPng(const uint8_t* data, size_t size, DecodedPicture& out);

// Decodes pictures on worker threads, so that the pictures a frame needs are decoded side by
// side, and beside whatever the main thread does until it needs them. Workers start with the
// first picture handed in.
// Usage: auto t = decoder.Decode(std::move(png)); ... DecodedPicture p; if (decoder.Wait(t, p)) use(p);
class PictureDecoder {
public:
    struct Job;
    using Ticket = std::shared_ptr<Job>;

    // threads <= 0: one less than the machine's cores, at most 4.
    explicit PictureDecoder(int threads = 0);
    // Drops the decodes not begun and waits for the running ones.
    ~PictureDecoder();
    PictureDecoder(const PictureDecoder&) = delete;
    PictureDecoder& operator=(const PictureDecoder&) = delete;

    Ticket Decode(std::vector<uint8_t> png);
    // The ticket's result (a decode no worker has begun is done on the calling thread): true with
    // the pixels when DecodePlainPng took the picture; either way `png` gets the bytes back.
    bool Wait(const Ticket& t, DecodedPicture& out, std::vector<uint8_t>& png);
    // Drops every decode not begun and waits for the running ones.
    void Cancel();
    int Threads() const { return m_threadCount; }

private:
    void Work();

    int m_threadCount;
    std::vector<std::thread> m_threads;
    std::deque<Ticket> m_queue;
    std::mutex m_mutex;
    std::condition_variable m_wake;  // workers: a job or the end
    std::condition_variable m_done;  // waiters: a job finished
    int m_running = 0;
    bool m_stop = false;
};

}  // namespace eng
