/*
 * Runs the page that ends a run, from its story text to the shared screenshot. Open copies the
 * run's numbers out of GameController and prepares the text; the board then reaches the page
 * through StoryPageHooks, first to hand over the caught units and then to start the reveal.
 * OnShare hides the buttons, waits a frame, captures the picture and passes it to the hooks for
 * opening and copying. OnGameOver clears the run and goes back to the start screen behind a black
 * cover.
 */
#include "game/screens/UIResult.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>

#include <filesystem>
#include <system_error>

#include "engine/content/DeviceInfo.h"
#include "engine/content/Templates.h"
#include "engine/core/Log.h"
#include "engine/platform/Platform.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "engine/ui/TextLayout.h"
#include "game/board/StoryPageHooks.h"
#include "game/common/ListEx.h"
#include "game/common/SoundManager.h"
#include "game/common/TimerManager.h"
#include "game/data/DataManager.h"
#include "game/run/GameController.h"
#include "game/ui/UIManager.h"
#include "game/ui/UIType.h"

// Passed to posix_spawnp so that the tools started below inherit the game's environment, including
// the display they have to talk to.
extern char** environ;

eng::Handle<UIResult> UIResult::Instance;

namespace {
constexpr float kLeaveDelay = 0.3f;  // the black screen covers the page before it goes

// Shared by all pages. Without a capture hook PlatformCapture does the work; without one of the
// others that step of DoShare is left out.
UIResult::ShareHooks g_hooks;
// Counts captures that succeeded, over all pages since the program started.
int g_pngWritten = 0;
#ifndef __EMSCRIPTEN__
std::vector<pid_t> g_openers;  // handlers' launchers not yet reaped
#endif

// Having no world or no platform counts as a failed capture.
bool PlatformCapture(const std::string& path) {
    eng::World* w = eng::World::Current();
    eng::Platform* p = w ? w->GetPlatform() : nullptr;
    return p && p->SaveScreenshot(path);
}

std::string Join(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

void SetLabel(const eng::Handle<eng::Label>& h, const std::string& text) {
    if (eng::Label* l = h.Get()) l->Text = text;
}
}  // namespace

// ---- the story ----

std::string UIResult::StoryText(int days, int score, int coins, const std::vector<std::string>& places) {
    // A run that passed no place says only how it ended.
    const std::string passed = places.empty() ? DataManager::GetText("StoryCaught")
                                              : DataManager::GetText("StoryPassed", {Join(places, DataManager::GetText("ListSeparator"))});
    // The day and coin lines go through GetTextCount with the bare number as well, so that the
    // wording can depend on the count.
    return DataManager::GetTextCount("StoryDays", days, {std::to_string(days)}) + "\n" + passed + "\n" +
           DataManager::GetText("StoryScore", {std::to_string(score)}) + "\n" +
           DataManager::GetTextCount("StoryCoin", coins, {std::to_string(coins)});
}

// The limits belong to the higher grade: 4 days give C, 5 give B, 10 give A and 20 give S. The
// views point at literals, so they stay valid.
std::string_view UIResult::Grade(int days) {
    if (days < 5) return "C";
    if (days < 10) return "B";
    if (days < 20) return "A";
    return "S";
}

// The grade is part of the text key: 12 days look up "StoryCommentA".
std::string UIResult::Comment(int days) { return DataManager::GetText("StoryComment" + std::string(Grade(days))); }

// Runs the story through the rich text parser and keeps just the characters; the colours are
// thrown away.
std::string UIResult::StoryPlain() const {
    std::u32string chars;
    std::vector<eng::Color> colors;
    eng::ParseRichText(m_story, true, eng::Color::White(), chars, colors);
    return eng::EncodeUtf8(chars);
}

int UIResult::Shown() const {
    const TextConsoleSimulatorEx* t = AniStartScript.Get();
    return t ? t->Shown() : 0;
}

// Copies what it needs from the run now, because OnGameOver clears the game while the page can
// still be showing. Without a GameController the page shows zeros and no places.
void UIResult::Open(const std::any& parameterOpen, int siblingIndex) {
    UIBase::Open(parameterOpen, siblingIndex);
    Instance = eng::Handle<UIResult>(this);
    // Both hooks are static functions that find the page through Instance, so a call after the
    // page is gone does nothing.
    StoryPageHooks::HandOverCaught = &UIResult::SetBeCapturedUnits;
    StoryPageHooks::Reveal = &UIResult::PlayPanelAni;
    m_leaving = false;
    GameController* gc = GameController::Instance;
    m_days = gc ? gc->CurLevel : 0;
    const int score = gc ? gc->CurScore : 0;
    const int coins = gc ? gc->CurRewardCoin : 0;
    std::vector<std::string> places;
    if (gc) {
        // In place: the run controller empties the list after this page has read it.
        ListEx::RemoveRepeat(gc->passedLevels);
        // An id without a scene row is left out of the story.
        for (int id : gc->passedLevels)
            if (auto scene = DataManager::GetSceneData(id)) places.push_back(DataManager::InDisplayLanguage(scene->EnName, scene->CnName));
    }
    m_story = StoryText(m_days, score, coins, places);
    m_grade = std::string(Grade(m_days));
    m_comment = Comment(m_days);
    if (eng::Label* l = m_TextComponent.Get()) {
        l->Text = m_story;
        // Hidden until the typewriter starts on it.
        if (!AniStartScript.Get() || !AniStartScript.Get()->IsRevealing()) l->MaxVisibleCharacters = 0;
    }
    SetLabel(TextPreviewLevel, m_grade);
    SetLabel(TextPreviewText, m_comment);
    eng::Log::Info("UIResult Open:" + std::to_string(m_days) + " days, grade " + m_grade);
}

// ---- the captured scene and the reveal ----

void UIResult::SetBeCapturedUnits(eng::Node* group) {
    UIResult* page = Instance.Get();
    if (!page || !group) return;
    // Without a picture area the copy goes straight under the page's own node.
    eng::Node* area = page->ImgLastScene.Get();
    if (!area) area = &page->GetNode();
    // A second handover replaces the first copy.
    if (eng::Node* old = page->ObjBeCapturedUnits.Get()) old->Destroy();
    eng::Node* copy = eng::Templates::Clone(*group, area);
    if (!copy) return;
    copy->SetLocalScale(page->UnitsScale);
    copy->SetLocalPosition(page->UnitsPosition);
    if (eng::Node* mask = copy->FindChild("SpriteMask")) mask->SetLocalScale(page->UnitsMaskScale);
    // Stays hidden until PlayPanelAni, so the units appear together with the start of the text.
    copy->SetActive(false);
    page->ObjBeCapturedUnits = copy->Self();
}

void UIResult::PlayPanelAni() {
    UIResult* page = Instance.Get();
    if (!page) return;
    if (eng::Node* copy = page->ObjBeCapturedUnits.Get()) copy->SetActive(true);
    // Enabling the component starts the typewriter on the text that Open left hidden.
    if (TextConsoleSimulatorEx* t = page->AniStartScript.Get()) t->SetEnabled(true);
}

// ---- leaving ----

void UIResult::OnGameOver() {
    // One way back: a second press would open a second cover.
    if (m_leaving) return;
    m_leaving = true;
    SoundManager::PlaySound(SoundManager::SoundType::Btn, 1.0f);
    // The story, grade and day count are already copied into the page, so clearing the run does
    // not change what it shows.
    if (GameController* gc = GameController::Instance) gc->ClearGame();
    UIManager::OpenUI(UIType::UIBlackScreen, CanvasType::CanvasTop, std::any(), -1);
    // The start screen opens even if this page is gone by then; only the Destroy depends on the
    // handle.
    TimerManager::SetTimeout(kLeaveDelay, [self = eng::Handle<UIResult>(this)] {
        if (UIResult* page = self.Get()) page->Destroy();
        UIManager::OpenUI(UIType::UIStart, CanvasType::CanvasTop, std::any(true), -1);
    });
}

// ---- sharing ----

std::string UIResult::SharePath() { return eng::DeviceInfo::DataDir() + std::string(SHARE_FILE); }

void UIResult::SetShareHooks(ShareHooks hooks) { g_hooks = std::move(hooks); }

int UIResult::PngWritten() { return g_pngWritten; }

#ifdef __EMSCRIPTEN__
// In the browser the picture is offered as a download from the page's own file system.
bool UIResult::SystemOpenFile(const std::string& path) {
    // The script's 1 or 0 becomes the result, so an exception in it reaches DoShare as a plain
    // false.
    return EM_ASM_INT({
        try {
            var path = UTF8ToString($0);
            var bytes = FS.readFile(path);
            var url = URL.createObjectURL(new Blob([bytes], {type: 'image/png'}));
            var a = document.createElement('a');
            a.href = url;
            // The download is named after the last part of the path: "/data/a.png" is offered as
            // "a.png".
            a.download = path.substring(path.lastIndexOf('/') + 1);
            document.body.appendChild(a);
            a.click();
            a.remove();
            // The address has to outlive the click, because the browser may read the blob only
            // afterwards; it is released after 10 seconds.
            setTimeout(function () { URL.revokeObjectURL(url); }, 10000);
            return 1;
        } catch (e) {
            return 0;
        }
    }, path.c_str()) != 0;
}

// A page may write a picture to the clipboard only from inside the click's own event, which a
// frame's share is not: the download stands in for it.
bool UIResult::SystemCopyPicture(const std::string&) { return false; }
#else
// True means that the launcher was started, not that a viewer opened the picture. The path is
// passed as one argument without a shell, so spaces in it need no quoting.
bool UIResult::SystemOpenFile(const std::string& path) {
    const char* argv[] = {"xdg-open", path.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) return false;
    // The handler may stay open: reaped on a later share.
    g_openers.push_back(pid);
    // With WNOHANG waitpid gives 0 for a child that is still running, which keeps it in the list,
    // and the child's pid once it has ended, which reaps it. Clipboard tools that took too long
    // are in the same list.
    std::erase_if(g_openers, [](pid_t p) { return waitpid(p, nullptr, WNOHANG) == p; });
    return true;
}

// Picks the tool by the session: wl-copy when WAYLAND_DISPLAY is set and not empty, else xclip.
// True needs the tool to have ended in time with status 0.
bool UIResult::SystemCopyPicture(const std::string& path) {
    pid_t pid = 0;
    int rc = -1;
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland && *wayland) {
        // wl-copy reads the picture from its standard input.
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // Opens the picture as descriptor 0 in the child only; the game's own standard input is
        // untouched.
        posix_spawn_file_actions_addopen(&fa, 0, path.c_str(), O_RDONLY, 0);
        const char* argv[] = {"wl-copy", "--type", "image/png", nullptr};
        rc = posix_spawnp(&pid, "wl-copy", &fa, nullptr, const_cast<char* const*>(argv), environ);
        // Needed whether or not the tool started, as the actions belong to this call.
        posix_spawn_file_actions_destroy(&fa);
    } else {
        const char* argv[] = {"xclip", "-selection", "clipboard", "-t", "image/png", "-i", path.c_str(), nullptr};
        rc = posix_spawnp(&pid, "xclip", nullptr, nullptr, const_cast<char* const*>(argv), environ);
    }
    if (rc != 0) return false;
    // Both tools hand the picture to a copy of themselves that serves the clipboard and exit at
    // once; a tool that does not end within half a second is not waited for.
    for (int i = 0; i < 50; ++i) {
        int status = 0;
        // A tool ended by a signal counts as failed, just like one with a non-zero status.
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        // 50 tries with 10 ms between them make the half second.
        usleep(10000);
    }
    g_openers.push_back(pid);  // reaped on a later share
    // DoShare takes this as not copied and falls back to the share text.
    return false;
}
#endif

void UIResult::ShowInShot(bool shown) {
    for (const eng::Handle<eng::Node>& h : ObjHideInShot)
        if (eng::Node* n = h.Get()) n->SetActive(shown);
}

// Each call gets a number, and its timer hides the line only if that number is still the latest.
// If a second text comes before the first timer ends, that timer carries 1, finds 2 and leaves the
// new text alone.
void UIResult::ShowSaved(const std::string& text) {
    eng::Label* l = TextSaved.Get();
    if (!l) return;
    l->Text = text;
    l->GetNode().SetActive(!text.empty());
    const int issue = ++m_savedIssue;
    TimerManager::SetTimeout(SAVED_SHOWN, [self = eng::Handle<UIResult>(this), issue] {
        UIResult* page = self.Get();
        if (page && page->m_savedIssue == issue)
            if (eng::Label* l = page->TextSaved.Get()) l->GetNode().SetActive(false);
    });
}

std::string UIResult::SavedShown() const {
    const eng::Label* l = TextSaved.Get();
    // Gives an empty string once the line is hidden, although the label still holds its old text.
    return l && l->GetNode().ActiveInHierarchy() ? l->Text : std::string();
}

void UIResult::OnShare() {
    // A press during the waiting frame would start a second capture, and a page that is leaving is
    // about to be covered.
    if (m_sharing || m_leaving) return;
    SoundManager::PlaySound(SoundManager::SoundType::Btn, 1.0f);
    // The page's own buttons and the last saved line are not part of the picture: they are hidden
    // for the frame that is captured, which is drawn first, and are back in the frame after it.
    m_sharing = true;
    ShowInShot(false);
    if (eng::Label* l = TextSaved.Get()) l->GetNode().SetActive(false);
    TimerManager::SetWaitOneFrame([self = eng::Handle<UIResult>(this)] {
        UIResult* page = self.Get();
        if (!page) return;
        // Captures and shares in one go, so the saved line from DoShare comes up only after the
        // picture is taken.
        const bool saved = page->SavePng();
        page->m_sharing = false;
        // The buttons come back whether or not the capture worked.
        page->ShowInShot(true);
        if (!saved) page->ShowSaved(DataManager::GetText("ShareFailed"));
    });
}

// The result speaks of the capture alone: trouble in opening or copying is logged by DoShare and
// still counts as saved.
bool UIResult::SavePng() {
    const std::string path = SharePath();
    // The folder has to exist before the capture writes into it.
    if (!eng::DeviceInfo::EnsureDataDir()) {
        eng::Log::Error("UIResult SavePng error:no data folder");
        return false;
    }
    // A capture hook replaces the platform's screenshot altogether and is not backed up by it.
    const bool written = g_hooks.capture ? g_hooks.capture(path) : PlatformCapture(path);
    if (!written) {
        eng::Log::Error("UIResult SavePng error:no frame to capture");
        return false;
    }
    ++g_pngWritten;
    DoShare();
    return true;
}

// Each step stands alone: a viewer that does not start does not keep the picture from the
// clipboard, and the saved line with the path appears either way.
void UIResult::DoShare() {
    const std::string text = DataManager::GetTextCount("ShareText", m_days, {std::to_string(m_days)});
    const std::string title = DataManager::GetText("ShareTitle");
    eng::Log::Info("UIResult OnShare: " + text);
    const std::string path = SharePath();
    std::error_code ec;
    // With the error code a failed lookup gives false instead of throwing. The check also catches
    // a capture that reported success without leaving a file.
    if (!std::filesystem::exists(path, ec)) {
        eng::Log::Error("UIResult DoShare error:no screenshot to share");
        return;
    }
    if (g_hooks.openFile && !g_hooks.openFile(path))
        eng::Log::Info("UIResult DoShare: the system handler could not be started, the screenshot is not opened");
    else if (!g_hooks.openFile)
        eng::Log::Info("UIResult DoShare: no system handler here, the screenshot is not opened");
    // The picture itself goes on the clipboard where the desktop allows it, else the share text.
    bool copied = false;
    if (g_hooks.copyPicture) {
        copied = g_hooks.copyPicture(path);
        if (!copied) eng::Log::Info("UIResult DoShare: the picture could not be put on the clipboard");
    }
    // Without a copyPicture hook copied is still false, so the text is tried in that case too.
    if (!copied) {
        if (!g_hooks.clipboard)
            eng::Log::Info("UIResult DoShare: no clipboard here, the share text is not copied");
        else if (!g_hooks.clipboard(title + "\n" + text))
            eng::Log::Info("UIResult DoShare: the clipboard refused the share text");
    }
    // The line mentions copying only for the picture; when just the text was copied it says the
    // file is saved.
    ShowSaved(DataManager::GetText(copied ? "ShareSavedCopied" : "ShareSaved", {path}));
}
