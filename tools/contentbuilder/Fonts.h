#pragma once
#include <map>
#include <mutex>
#include <string>
#include <tuple>

#include "tools/contentbuilder/Image.h"

typedef struct _TTF_Font TTF_Font;

namespace cb {

struct FontPaths {
    std::string emoji = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
    std::string text = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
    std::string textBold = "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc";
    int textFace = 2;  // "Noto Sans CJK SC" in the collection
};

// The colour emoji font (one bitmap strike, opened at 109) and the CJK text font, drawn into Images.
// SDL_ttf is not thread-safe, so every call holds one lock.
// Usage: Fonts f(paths); Image e = f.Emoji(0x1F424); Image t = f.Text("第1天", 48, true, white, 0, black);
class Fonts {
public:
    explicit Fonts(const FontPaths& paths);  // throws RecipeError when a font cannot be opened
    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    bool HasEmoji(char32_t cp) const;
    const Image& Emoji(char32_t cp);  // cropped to its visible pixels; cached
    Image Text(const std::string& utf8, int px, bool bold, Color fill, int outline, Color outlineColor);

private:
    TTF_Font* TextFont(int px, bool bold);

    FontPaths m_paths;
    TTF_Font* m_emoji = nullptr;
    std::map<std::tuple<int, bool>, TTF_Font*> m_text;
    std::map<char32_t, Image> m_emojiCache;  // nodes never move, so references stay valid
    mutable std::mutex m_mutex;
};

// Decodes UTF-8 into code points; false on malformed input.
bool DecodeUtf8(const std::string& s, std::u32string& out);

}  // namespace cb
