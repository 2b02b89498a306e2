/*
 * Holds the engine's PNG decoding to what SDL_image gives for the same bytes, first for single
 * calls of DecodePlainPng and then for PictureDecoder, which hands out tickets that are waited for
 * later. The last tests go through whole renderers: one draws pictures loaded on demand, another
 * the same pictures prefetched, and pixels, texture ids, provider calls and log lines must agree.
 * Pictures come from MakePng, from shipped packages when they are built, or from bytes damaged by
 * hand.
 */
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/content/Package.h"
#include "engine/core/Log.h"
#include "engine/platform/headless/HeadlessPlatform.h"
#include "engine/platform/sdl/SoftwarePlatform.h"
#include "engine/render/Camera2D.h"
#include "engine/render/PictureDecoder.h"
#include "engine/scene/World.h"
#include "engine/ui/Picture.h"
#include "tests/engine/content/ZipFixture.h"
#include "tests/engine/render/TestPng.h"

using namespace eng;
using testpng::MakePng;
using testpng::PngKind;

namespace {
// What SDL_image's loader gives for the bytes, as a format name and the rows without padding.
bool LoadedBySdlImage(const std::vector<uint8_t>& bytes, std::string& format, std::vector<uint8_t>& rows, int& w, int& h) {
    // The 1 makes SDL_image close the stream, also when loading fails. The stream only points into
    // bytes, which must stay alive during the call.
    SDL_Surface* s = IMG_Load_RW(SDL_RWFromConstMem(bytes.data(), int(bytes.size())), 1);
    if (!s) return false;
    format = SDL_GetPixelFormatName(s->format->format);
    w = s->w;
    h = s->h;
    const int bpp = s->format->BytesPerPixel;
    rows.clear();
    for (int y = 0; y < s->h; ++y) {
        // SDL may pad rows, so pitch can exceed the width in bytes: 37 RGB pixels take 111 bytes
        // but a pitch of 112. Copying row by row leaves the padding out.
        const auto* row = static_cast<const uint8_t*>(s->pixels) + y * s->pitch;
        rows.insert(rows.end(), row, row + s->w * bpp);
    }
    SDL_FreeSurface(s);
    return true;
}

// The decoder's pixels must be SDL_image's, byte for byte, in the format it names.
void ExpectSameAsSdlImage(const std::vector<uint8_t>& bytes, const std::string& what) {
    DecodedPicture p;
    // A failed ASSERT leaves only this helper; the calling test goes on with its next picture.
    ASSERT_TRUE(DecodePlainPng(bytes.data(), bytes.size(), p)) << what;
    std::string format;
    std::vector<uint8_t> rows;
    int w = 0, h = 0;
    ASSERT_TRUE(LoadedBySdlImage(bytes, format, rows, w, h)) << what;
    EXPECT_EQ(format, p.channels == 4 ? SDL_GetPixelFormatName(SDL_PIXELFORMAT_RGBA32)
                                      : SDL_GetPixelFormatName(SDL_PIXELFORMAT_RGB24))
        << what;
    ASSERT_EQ(w, p.width) << what;
    ASSERT_EQ(h, p.height) << what;
    // The sizes must agree before memcmp, which would otherwise read past the shorter buffer.
    ASSERT_EQ(rows.size(), p.Bytes()) << what;
    EXPECT_EQ(std::memcmp(rows.data(), p.pixels.get(), rows.size()), 0) << what;
}
}  // namespace

TEST(PictureDecoder, GivesSdlImagesPixelsForEveryShippedPicture) {
    const std::filesystem::path dir = std::filesystem::path(BW_SHIPPED_DIR) / "Android";
    if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no shipped content built";
    int pictures = 0;
    for (const auto& f : std::filesystem::directory_iterator(dir)) {
        if (f.path().extension() != ".pack") continue;
        auto pack = Package::Open(f.path().string(), f.path().stem().string());
        ASSERT_TRUE(pack) << f.path();
        for (const std::string& name : pack->AssetNames())
            if (auto pic = pack->Get<PictureAsset>(name)) {
                ExpectSameAsSdlImage(pic->png, f.path().filename().string() + ":" + name);
                ++pictures;
            }
    }
    // Guards against passing with nothing compared, as when the folder holds no packages.
    EXPECT_GT(pictures, 20);
}

TEST(PictureDecoder, TakesPlainRgbaAndRgbAndLeavesEveryOtherKindToTheGeneralLoader) {
    ExpectSameAsSdlImage(MakePng(37, 23, {}), "rgba");
    // An odd width gives rows of 111 bytes, which SDL pads, so a decoder that mixed up the two row
    // lengths would show here.
    ExpectSameAsSdlImage(MakePng(37, 23, {PNG_COLOR_TYPE_RGB}), "rgb, odd width");
    const struct {
        const char* what;
        PngKind kind;
    } others[] = {
        {"palette", {PNG_COLOR_TYPE_PALETTE}},
        {"grey", {PNG_COLOR_TYPE_GRAY}},
        {"grey and alpha", {PNG_COLOR_TYPE_GRAY_ALPHA}},
        {"16 bits", {PNG_COLOR_TYPE_RGBA, 16}},
        {"interlaced", {PNG_COLOR_TYPE_RGBA, 8, true}},
        {"gamma", {PNG_COLOR_TYPE_RGBA, 8, false, true}},
        {"transparent colour", {PNG_COLOR_TYPE_RGB, 8, false, false, true}},
    };
    for (const auto& o : others) {
        const std::vector<uint8_t> png = MakePng(16, 9, o.kind);
        // MakePng returns nothing when libpng fails, and empty bytes would be refused for the
        // wrong reason.
        ASSERT_FALSE(png.empty()) << o.what;
        DecodedPicture p;
        EXPECT_FALSE(DecodePlainPng(png.data(), png.size(), p)) << o.what;
        EXPECT_EQ(p.pixels, nullptr) << o.what;
    }
}

TEST(PictureDecoder, RefusesDamagedPictures) {
    const std::vector<uint8_t> good = MakePng(40, 30, {});
    std::vector<uint8_t> truncated(good.begin(), good.begin() + long(good.size() / 2));
    std::vector<uint8_t> badCrc = good;
    // A PNG ends with the 12 byte IEND chunk, preceded by the 4 byte checksum of the image data.
    // Twenty from the end is therefore still data, which no longer matches its checksum.
    badCrc[good.size() - 20] ^= 0x55;  // inside the image data
    std::vector<uint8_t> huge = good;  // a header claiming 100000 x 30
    // The width is stored high byte first after the 8 byte signature and the chunk's length and
    // type, at offset 16: 0x000186A0 is 100000.
    huge[16] = 0, huge[17] = 1, huge[18] = 0x86, huge[19] = 0xA0;
    std::vector<uint8_t> notPng{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0};
    for (const std::vector<uint8_t>* bytes : {&truncated, &badCrc, &huge, &notPng}) {
        DecodedPicture p;
        EXPECT_FALSE(DecodePlainPng(bytes->data(), bytes->size(), p));
    }
    DecodedPicture p;
    EXPECT_FALSE(DecodePlainPng(nullptr, 0, p));
}

TEST(PictureDecoder, WorkersGiveWhatASerialDecodeGives) {
    std::vector<std::vector<uint8_t>> pngs;
    // Every third picture is RGB, and widths and seeds all differ, so a result handed to the wrong
    // ticket cannot pass.
    for (unsigned i = 0; i < 24; ++i) pngs.push_back(MakePng(60 + int(i), 40, {i % 3 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB}, i));
    pngs.push_back({1, 2, 3});  // not a picture: refused, its bytes handed back
    PictureDecoder decoder(4);
    std::vector<PictureDecoder::Ticket> tickets;
    for (const auto& png : pngs) tickets.push_back(decoder.Decode(png));
    // Waited for in reverse: the last ones may not have begun and are decoded by the waiter.
    for (size_t i = tickets.size(); i-- > 0;) {
        DecodedPicture parallel, serial;
        std::vector<uint8_t> back;
        const bool ok = decoder.Wait(tickets[i], parallel, back);
        // The compressed bytes come back whether or not decoding succeeded.
        EXPECT_EQ(back, pngs[i]);
        // The expected outcome is the serial one, so the three byte entry passes by failing both
        // ways.
        ASSERT_EQ(ok, DecodePlainPng(pngs[i].data(), pngs[i].size(), serial)) << i;
        if (!ok) continue;
        ASSERT_EQ(parallel.Bytes(), serial.Bytes());
        EXPECT_EQ(std::memcmp(parallel.pixels.get(), serial.pixels.get(), serial.Bytes()), 0) << i;
    }
}

TEST(PictureDecoder, EndsWithDecodesStillQueued) {
    std::vector<PictureDecoder::Ticket> tickets;
    {
        PictureDecoder decoder(2);
        const std::vector<uint8_t> png = MakePng(400, 300, {});
        for (int i = 0; i < 16; ++i) tickets.push_back(decoder.Decode(png));
        // Cancelled with tickets outstanding; Decode must still accept work afterwards, and the
        // decoder is then destroyed without any ticket having been waited for.
        decoder.Cancel();
        for (int i = 0; i < 16; ++i) tickets.push_back(decoder.Decode(png));
    }
    // The tickets outlive their decoder without harm.
    tickets.clear();
}

namespace {
// A software renderer over named test pictures, counting how often each one is asked for.
struct Drawn {
    SoftwarePlatform platform{{64, 48}};
    World world;
    std::map<std::string, std::vector<uint8_t>> files;
    std::map<std::string, int> asked;

    Drawn() {
        files["plain"] = MakePng(40, 30, {});
        files["rgb"] = MakePng(33, 17, {PNG_COLOR_TYPE_RGB});
        files["palette"] = MakePng(20, 20, {PNG_COLOR_TYPE_PALETTE});
        // Half the file keeps its header whole, so this picture passes the header check and fails
        // in the decoding.
        std::vector<uint8_t> broken = MakePng(40, 30, {}, 7);
        broken.resize(broken.size() / 2);
        files["broken"] = broken;
        // The provider keeps a pointer to this object, so a Drawn must not be copied or moved.
        platform.GetRenderer()->SetTextureProvider([this](std::string_view name, std::vector<uint8_t>& png) {
            // Counted before the lookup, so names without a file are recorded too.
            ++asked[std::string(name)];
            auto it = files.find(std::string(name));
            if (it == files.end()) return false;
            png = it->second;
            return true;
        });
        world.SetPlatform(&platform);
        // Half of the 48 pixel screen height, so one world unit is one pixel and a 64 x 48 node
        // fills the screen.
        world.CreateNode("Camera")->Add<Camera2D>().HalfExtent = 24;
    }
    // Detaches the world while the platform and the provider's maps are all still alive.
    ~Drawn() { world.SetPlatform(nullptr); }
    Renderer& R() { return *platform.GetRenderer(); }

    // Draws each picture over the screen in turn and keeps the frames' pixels.
    std::vector<Color> Frames(const std::vector<std::string>& names) {
        Node* n = world.CreateNode("Shown");
        n->SetSize({64, 48});
        auto& pic = n->Add<Picture>();
        std::vector<Color> out;
        for (const std::string& name : names) {
            pic.Sprite = name;
            world.Frame(1.f / 60);
            // Every third pixel each way gives 16 rows of 22, or 352 samples a picture.
            for (int y = 0; y < 48; y += 3)
                for (int x = 0; x < 64; x += 3) out.push_back(platform.Pixel(x, y));
        }
        return out;
    }
};
}  // namespace

TEST(PictureDecoder, PrefetchedPicturesDrawAndReportAsLoadedOnes) {
    // The repeated name must be served from the texture already made, and the two failing ones sit
    // between good ones to show that they disturb neither ids nor drawing.
    const std::vector<std::string> names{"plain", "rgb", "palette", "broken", "missing", "plain"};
    Drawn loaded, prefetched;
    std::vector<Color> expected;
    std::vector<int> loadedIds;
    std::vector<std::string> loadedLines;
    {
        // This capture ends with the block, before the one for the prefetched run begins, so each
        // holds its own lines.
        LogCapture log;
        expected = loaded.Frames(names);
        for (const std::string& n : names) loadedIds.push_back(loaded.R().Texture(n));
        loadedLines = log.Lines();
    }
    EXPECT_LT(loadedIds[3], 0);  // broken
    EXPECT_LT(loadedIds[4], 0);  // missing
    // One line each for the broken and the missing picture, although each was drawn and then asked
    // for again by name: a failure is remembered.
    ASSERT_EQ(loadedLines.size(), 2u);

    LogCapture log;
    for (const std::string& n : names) prefetched.R().Prefetch(n);
    for (const std::string& n : names) prefetched.R().Prefetch(n);  // again: nothing more is asked
    EXPECT_EQ(prefetched.asked.size(), 5u);  // asked at once, decoded meanwhile
    EXPECT_EQ(prefetched.Frames(names), expected);
    std::vector<int> prefetchedIds;
    for (const std::string& n : names) prefetchedIds.push_back(prefetched.R().Texture(n));
    EXPECT_EQ(prefetchedIds, loadedIds);
    EXPECT_EQ(prefetched.R().TextureSize(prefetchedIds[1]), (Vec2{33, 17}));
    // Each picture is asked for once, and a failed one says so in the same words.
    EXPECT_EQ(prefetched.asked, loaded.asked);
    for (const auto& [name, count] : prefetched.asked) EXPECT_EQ(count, 1) << name;
    EXPECT_EQ(log.Lines(), loadedLines);
}

// A few bytes may declare sides that take gigabytes: every path refuses a picture larger than the
// game shows from its header, before a decoder is handed it, and names it in the error line.
TEST(PictureDecoder, PicturesLargerThanTheGameShowsAreRefusedFromTheirHeader) {
    std::string header = fixture::TinyPng(30000, 30000);
    // The chunk length 0x03e8 is 1000, matching the filler. The explicit 8 is needed because the
    // literal starts with zero bytes, where a plain string would end.
    header += std::string("\0\0\x03\xe8IDAT", 8) + std::string(1000, 'x');  // a 1 KB file
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* why;  // "" when it is taken
    };
    // The limit is inclusive: 4096 is taken and 4097 refused on either side. The tall one has a
    // palette, so the check also covers kinds DecodePlainPng leaves to the general loader.
    const Case cases[] = {
        {"edge", MakePng(4096, 3, {}), ""},
        {"wide", MakePng(4097, 2, {}), "is 4097 x 2 pixels, more than 4096 on a side"},
        {"tall", MakePng(2, 4097, {PNG_COLOR_TYPE_PALETTE}), "is 2 x 4097 pixels, more than 4096 on a side"},
        {"huge", {header.begin(), header.end()}, "is 30000 x 30000 pixels, more than 4096 on a side"},
        {"gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0}, "is not a PNG picture"},
    };
    Drawn loaded, prefetched;
    HeadlessPlatform headless;
    for (const Case& c : cases) {
        loaded.files[c.name] = c.bytes;
        prefetched.files[c.name] = c.bytes;
    }
    headless.GetRenderer()->SetTextureProvider([&](std::string_view name, std::vector<uint8_t>& png) {
        png = loaded.files.at(std::string(name));
        return true;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool taken = !*c.why;
        EXPECT_EQ(CheckPictureHeader(c.bytes.data(), c.bytes.size()), c.why);
        DecodedPicture p;
        // Offset 25 is the colour type in the header. The gif has just 13 bytes, so taken must be
        // tested first to keep the index inside the data.
        EXPECT_EQ(DecodePlainPng(c.bytes.data(), c.bytes.size(), p), taken && c.bytes[25] != PNG_COLOR_TYPE_PALETTE);
        const std::string line = std::string("SdlRenderer Texture error: ") + c.name + " " + c.why;
        for (Drawn* d : {&loaded, &prefetched}) {
            LogCapture log;
            // Only one of the two prefetches, yet both must end with the same id state and a
            // single identical error line.
            if (d == &prefetched) d->R().Prefetch(c.name);
            const int id = d->R().Texture(c.name);
            EXPECT_EQ(id >= 0, taken);
            if (taken) {
                // Holds for "edge", the one case that is taken; another accepted size would need
                // its own expectation.
                EXPECT_EQ(d->R().TextureSize(id), (Vec2{4096, 3}));
                EXPECT_TRUE(log.Errors().empty());
            } else {
                EXPECT_EQ(log.Errors(), std::vector<std::string>{line});
            }
        }
        LogCapture log;
        EXPECT_EQ(headless.GetRenderer()->Texture(c.name) >= 0, taken);
        // The headless renderer refuses the gif as well, but without an error line.
        if (taken || std::string_view(c.name) == "gif") {
            EXPECT_TRUE(log.Errors().empty());
        } else {
            EXPECT_TRUE(log.Contains(std::string("NullRenderer Texture error: ") + c.name + " " + c.why));
        }
    }
}
