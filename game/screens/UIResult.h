#pragma once
// The last page of a lost run: the run told as a short story (typed out by the typewriter), a
// grade letter with a child's comment, a copy of the captured scene, sharing a screenshot, and
// the way back to the cover. Opened by the run controller beneath the board when the run ends:
//   UIManager::OpenUI(UIType::UIResult, CanvasType::Canvas, {}, 0);
// then the board hands over its caught figures (SetBeCapturedUnits) and, when its last page has
// turned, reveals the page (PlayPanelAni).
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/scene/Reflection.h"
#include "engine/ui/Label.h"
#include "game/ui/TextConsoleSimulatorEx.h"
#include "game/ui/UIBase.h"

class UIResult : public UIBase {
public:
    static eng::Handle<UIResult> Instance;  // the newest page; empty once it is destroyed

    // How the copy of the captured scene is fitted into the page.
    eng::Vec3 UnitsScale{0.8f, 0.8f, 1};
    eng::Vec3 UnitsPosition{0, -13, 0};
    eng::Vec3 UnitsMaskScale{46000, 24805, 1};
    eng::Handle<eng::Node> ImgLastScene;
    eng::Handle<eng::Label> m_TextComponent;
    eng::Handle<TextConsoleSimulatorEx> AniStartScript;  // disabled until the page turns
    eng::Handle<eng::Node> ObjBeCapturedUnits;
    eng::Handle<eng::Label> TextPreviewText;   // the child's comment
    eng::Handle<eng::Label> TextPreviewLevel;  // the grade letter
    // Sharing: what is hidden while the screenshot is taken (the page's buttons), and the line that
    // says where the picture went (shown for SAVED_SHOWN seconds).
    std::vector<eng::Handle<eng::Node>> ObjHideInShot;
    eng::Handle<eng::Label> TextSaved;
    static constexpr float SAVED_SHOWN = 4.f;

    void Open(const std::any& parameterOpen, int siblingIndex) override;

    static void SetBeCapturedUnits(eng::Node* group);
    static void PlayPanelAni();

    void OnShare();
    void OnGameOver();
    // Writes the screenshot, then shares it; false when no file could be written.
    bool SavePng();
    void DoShare();

    // The story of a run: days, places passed (in order, already without repeats), score and
    // coins, with colour markup; English or Chinese.
    // In the display language, from the localized text table.
    static std::string StoryText(int days, int score, int coins, const std::vector<std::string>& places);
    static std::string_view Grade(int days);
    static std::string Comment(int days);
    // The story without its markup, as the page shows it whole.
    std::string StoryPlain() const;
    std::string_view GradeShown() const { return m_grade; }
    std::string_view CommentShown() const { return m_comment; }
    int Shown() const;  // characters the typewriter shows now

    // Where the screenshot goes: the data folder followed directly by this name.
    static constexpr std::string_view SHARE_FILE = "/ShareScreen.png";
    static std::string SharePath();

    // How a desktop shares. capture writes the last drawn frame as a PNG at the path (the
    // window's platform by default); openFile hands the file to the system's handler; copyPicture
    // puts the picture itself on the clipboard; clipboard takes the share text, when the picture
    // could not be copied. An empty hook is skipped with a log line.
    struct ShareHooks {
        std::function<bool(const std::string& path)> capture;
        std::function<bool(const std::string& path)> openFile;
        std::function<bool(const std::string& text)> clipboard;
        std::function<bool(const std::string& path)> copyPicture;
    };
    static void SetShareHooks(ShareHooks hooks);
    // The system's handler for a file, started directly (xdg-open with the path as its one
    // argument, never through a shell).
    static bool SystemOpenFile(const std::string& path);
    // The picture on the system's clipboard (wl-copy on Wayland, else xclip; started directly):
    // true once the tool has taken it.
    static bool SystemCopyPicture(const std::string& path);
    // The line shown after the last share ("" when none).
    std::string SavedShown() const;
    // Screenshots written so far by any page (the driver waits on it).
    static int PngWritten();

    std::string_view TypeName() const override { return "UIResult"; }
    static void Fields(eng::FieldTable<UIResult>& f) {
        BaseFields(f);
        f("UnitsScale", &UIResult::UnitsScale)("UnitsPosition", &UIResult::UnitsPosition);
        f("UnitsMaskScale", &UIResult::UnitsMaskScale)("ImgLastScene", &UIResult::ImgLastScene);
        f("m_TextComponent", &UIResult::m_TextComponent)("AniStartScript", &UIResult::AniStartScript);
        f("ObjBeCapturedUnits", &UIResult::ObjBeCapturedUnits);
        f("TextPreviewText", &UIResult::TextPreviewText)("TextPreviewLevel", &UIResult::TextPreviewLevel);
        f("ObjHideInShot", &UIResult::ObjHideInShot)("TextSaved", &UIResult::TextSaved);
        f.Op("OnShare", &UIResult::OnShare).Op("OnGameOver", &UIResult::OnGameOver);
    }

private:
    std::string m_story;
    std::string m_grade;
    std::string m_comment;
    int m_days = 0;
    bool m_leaving = false;
    bool m_sharing = false;  // the screenshot waits for its frame
    int m_savedIssue = 0;    // the newest saved line; an older one's timer leaves it
    void ShowInShot(bool shown);
    void ShowSaved(const std::string& text);
};
