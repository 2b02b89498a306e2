/*
 * Reads the sides out of a PNG's first bytes, decodes plain PNGs from memory with libpng, and
 * spreads such decodes over worker threads. DecodePlainPng checks the header, then has ReadRows
 * fill the pixels; a libpng error jumps back into ReadRows and comes out as false. Decode queues a
 * job, which either a worker in Work or the caller in Wait claims by setting `started` under
 * m_mutex. The claimer decodes with the mutex released, then takes it again to set `done`.
 */
#include "engine/render/PictureDecoder.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <new>
#include <string>

#include "engine/core/Threads.h"

namespace eng {
namespace {
struct MemoryReader {
    const uint8_t* data;
    size_t size;
    size_t at;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t n) {
    auto* r = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // `at` never passes `size`, so the subtraction cannot wrap, whereas at + n could. With 10
    // bytes left, a request for 12 ends the decode.
    if (n > r->size - r->at) png_error(png, "truncated");
    std::memcpy(out, r->data + r->at, n);
    r->at += n;
}

// Errors end the decode (the caller falls back to the general loader, which reports them).
void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnWarning(png_structp, png_const_charp) {}

// What libpng would have to convert: such pictures go to the general loader.
constexpr png_uint_32 kConverted = PNG_INFO_gAMA | PNG_INFO_sRGB | PNG_INFO_iCCP | PNG_INFO_cHRM | PNG_INFO_sBIT |
                                   PNG_INFO_tRNS | PNG_INFO_PLTE;

// The part that libpng may leave by a long jump: no object of this frame that needs destroying
// is made after the jump point, and nothing changed after it is read after the jump.
bool ReadRows(png_structp png, png_infop info, MemoryReader& reader, DecodedPicture& out, std::vector<png_bytep>& rows) {
    // Returns 0 when first set; a later png_error lands here again with 1, so every libpng failure
    // below leaves through this line.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, &reader, ReadFromMemory);
    png_read_info(png, info);
    png_uint_32 w = 0, h = 0;
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(png, info, &w, &h, &depth, &colour, &interlace, nullptr, nullptr);
    if (depth != 8 || interlace != PNG_INTERLACE_NONE) return false;
    if (colour != PNG_COLOR_TYPE_RGBA && colour != PNG_COLOR_TYPE_RGB) return false;
    if (png_get_valid(png, info, kConverted)) return false;
    if (w == 0 || h == 0 || w > MAX_PICTURE_SIDE || h > MAX_PICTURE_SIDE) return false;
    const int channels = colour == PNG_COLOR_TYPE_RGBA ? 4 : 3;
    const size_t stride = size_t(w) * size_t(channels);
    // Each row pointer below has room for exactly `stride` bytes, so libpng must agree on the row
    // length before it writes.
    if (png_get_rowbytes(png, info) != stride) return false;
    // No libpng call is under way here, so a failed allocation may leave as an exception.
    out.pixels.reset(new uint8_t[stride * h]);
    rows.resize(h);
    out.width = int(w);
    out.height = int(h);
    out.channels = channels;
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = out.pixels.get() + stride * y;
    png_read_image(png, rows.data());
    // Reads on to the end of the file, so one cut off after its pixels fails too.
    png_read_end(png, nullptr);
    return true;
}
}  // namespace

bool ReadPngSides(const uint8_t* data, size_t size, uint32_t& width, uint32_t& height) {
    static constexpr uint8_t kStart[16] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // 24 bytes are the 16 fixed ones (signature, IHDR length and type) plus two four-byte sides.
    if (!data || size < 24 || std::memcmp(data, kStart, sizeof kStart) != 0) return false;
    // PNG stores numbers high byte first: 00 00 01 00 reads as 256 on any machine.
    auto be = [&](size_t at) {
        return uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 | uint32_t(data[at + 2]) << 8 | data[at + 3];
    };
    width = be(16);
    height = be(20);
    return true;
}

std::string CheckPictureHeader(const uint8_t* data, size_t size) {
    uint32_t w = 0, h = 0;
    if (!ReadPngSides(data, size, w, h)) return "is not a PNG picture";
    if (w == 0 || h == 0) return "is a picture of no pixels";
    if (w > MAX_PICTURE_SIDE || h > MAX_PICTURE_SIDE)
        return "is " + std::to_string(w) + " x " + std::to_string(h) + " pixels, more than " + std::to_string(MAX_PICTURE_SIDE) +
               " on a side";
    return {};
}

bool DecodePlainPng(const uint8_t* data, size_t size, DecodedPicture& out) {
    out = {};
    if (!CheckPictureHeader(data, size).empty()) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    MemoryReader reader{data, size, 0};
    // Lives here and not in ReadRows, so that a long jump out of libpng cannot skip its
    // destructor.
    std::vector<png_bytep> rows;
    bool ok = false;
    try {
        ok = info && ReadRows(png, info, reader, out, rows);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    // Reached after success, a libpng error and a failed allocation alike; a struct that was never
    // made is passed as null.
    png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
    // A picture that broke off midway already has its sides and some rows set; the caller gets an
    // empty one instead.
    if (!ok) out = {};
    return ok;
}

struct PictureDecoder::Job {
    std::vector<uint8_t> png;
    DecodedPicture picture;
    bool ok = false;
    bool started = false;  // the fields above belong to whoever started it until done
    bool done = false;
};

PictureDecoder::PictureDecoder(int threads) {
    if (threads <= 0) {
        // hardware_concurrency may return 0 when the count is unknown; the clamp still gives one
        // thread. 4 cores give 3 threads, 16 give 4.
        const int cores = int(std::thread::hardware_concurrency());
        threads = std::clamp(cores - 1, 1, 4);
    }
    m_threadCount = threads;
}

PictureDecoder::~PictureDecoder() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the mutex, so a worker cannot test the condition, miss the change and then
        // sleep through the notify.
        m_stop = true;
        m_queue.clear();
    }
    m_wake.notify_all();
    // A worker in the middle of a picture finishes it before it sees m_stop, so this can take as
    // long as one decode.
    for (std::thread& t : m_threads) t.join();
}

PictureDecoder::Ticket PictureDecoder::Decode(std::vector<uint8_t> png) {
    auto job = std::make_shared<Job>();
    job->png = std::move(png);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(job);
        // Without threads a picture waits in the queue until Wait decodes it on the main thread.
        if (m_threads.empty() && kThreads)
            for (int i = 0; i < m_threadCount; ++i) m_threads.emplace_back([this] { Work(); });
    }
    m_wake.notify_one();
    return job;
}

void PictureDecoder::Work() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        if (m_stop) return;
        // The worker's own share keeps the job alive even if the caller drops its ticket
        // meanwhile.
        Ticket job = std::move(m_queue.front());
        m_queue.pop_front();
        // Claimed before the mutex is released; otherwise Wait could begin the same job a second
        // time.
        job->started = true;
        ++m_running;
        lock.unlock();
        job->ok = DecodePlainPng(job->png.data(), job->png.size(), job->picture);
        lock.lock();
        job->done = true;
        --m_running;
        // Waiters for different tickets and Cancel share this condition, so waking just one might
        // wake the wrong one.
        m_done.notify_all();
    }
}

bool PictureDecoder::Wait(const Ticket& t, DecodedPicture& out, std::vector<uint8_t>& png) {
    out = {};
    png.clear();
    if (!t) return false;
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!t->started) {
        // Not begun: decoded here rather than after the queue ahead of it.
        auto at = std::find(m_queue.begin(), m_queue.end(), t);
        // The job is absent from the queue after a Cancel; its ticket still holds the bytes and is
        // decoded here all the same.
        if (at != m_queue.end()) m_queue.erase(at);
        t->started = true;
        lock.unlock();
        t->ok = DecodePlainPng(t->png.data(), t->png.size(), t->picture);
        lock.lock();
        t->done = true;
    }
    // Passes at once for a job decoded just above; otherwise sleeps until the worker that claimed
    // it is done.
    m_done.wait(lock, [&] { return t->done; });
    // Bytes and pixels are moved out, so a ticket gives them up once.
    png = std::move(t->png);
    out = std::move(t->picture);
    return t->ok;
}

void PictureDecoder::Cancel() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_queue.clear();
    // m_running counts the workers' decodes; one that Wait runs on its caller's thread is not
    // waited for.
    m_done.wait(lock, [this] { return m_running == 0; });
}

}  // namespace eng
