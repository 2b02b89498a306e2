#include "game/screens/UIResult.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#endif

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

extern char** environ;

eng::Handle<UIResult> UIResult::Instance;

namespace {
constexpr float kLeaveDelay = 0.3f;  // the black screen covers the page before it goes

UIResult::ShareHooks g_hooks;
int g_pngWritten = 0;
#ifndef __EMSCRIPTEN__
std::vector<pid_t> g_openers;  // handlers' launchers not yet reaped
#endif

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

std::string ReplaceFirst(std::string text, std::string_view what, const std::string& with) {
    if (const size_t at = text.find(what); at != std::string::npos) text.replace(at, what.size(), with);
    return text;
}

void SetLabel(const eng::Handle<eng::Label>& h, const std::string& text) {
    if (eng::Label* l = h.Get()) l->Text = text;
}
}  // namespace

// ---- the story ----

std::string UIResult::StoryText(int days, int score, int coins, const std::vector<std::string>& places, bool english) {
    const std::string d = std::to_string(days), s = std::to_string(score), c = std::to_string(coins);
    if (english)
        return "The pets ran away <#00ff00>" + d + "</color> days！\n" + "They passed " + Join(places, ",") +
               ", But in the end, they was caught by the hunter.\n" + "Score：<#8F6337>" + s + "</color>\n" +
               "Coin：<#FFDB52>" + c + "</color>";
    return "小动物们共逃跑了<#00ff00>" + d + "</color>天！\n" + "经过了" + Join(places, "、") +
           "，但最后还是被猎人抓了回去。\n" + "获得积分：<#8F6337>" + s + "</color>\n" + "获得金币：<#FFDB52>" + c +
           "</color>";
}

std::string_view UIResult::Grade(int days) {
    if (days < 5) return "C";
    if (days < 10) return "B";
    if (days < 20) return "A";
    return "S";
}

std::string_view UIResult::Comment(int days, bool english) {
    if (days < 5) return english ? "Mom, this story book is so weird. . ." : "妈妈，这本故事书好奇怪。。。";
    if (days < 10) return english ? "Haha, this story is a bit interesting!" : "哈哈，这故事有点意思！";
    if (days < 20) return english ? "Wow, it's fun! Too wonderful~~~" : "哇，好有趣！太精彩了~~~";
    return english ? "Perfect! I have never seen such an interesting story book!" : "完美！从来没有见过这么有趣的故事书！";
}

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

void UIResult::Open(const std::any& parameterOpen, int siblingIndex) {
    UIBase::Open(parameterOpen, siblingIndex);
    Instance = eng::Handle<UIResult>(this);
    StoryPageHooks::HandOverCaught = &UIResult::SetBeCapturedUnits;
    StoryPageHooks::Reveal = &UIResult::PlayPanelAni;
    m_leaving = false;
    GameController* gc = GameController::Instance;
    m_days = gc ? gc->CurLevel : 0;
    const int score = gc ? gc->CurScore : 0;
    const int coins = gc ? gc->CurRewardCoin : 0;
    std::vector<std::string> places;
    const bool english = DataManager::GetLanguage() == DataManager::Language::English;
    if (gc) {
        // In place: the run controller empties the list after this page has read it.
        ListEx::RemoveRepeat(gc->passedLevels);
        for (int id : gc->passedLevels)
            if (auto scene = DataManager::GetSceneData(id)) places.push_back(english ? scene->EnName : scene->CnName);
    }
    m_story = StoryText(m_days, score, coins, places, english);
    m_grade = std::string(Grade(m_days));
    m_comment = std::string(Comment(m_days, english));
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
    eng::Node* area = page->ImgLastScene.Get();
    if (!area) area = &page->GetNode();
    if (eng::Node* old = page->ObjBeCapturedUnits.Get()) old->Destroy();
    eng::Node* copy = eng::Templates::Clone(*group, area);
    if (!copy) return;
    copy->SetLocalScale(page->UnitsScale);
    copy->SetLocalPosition(page->UnitsPosition);
    if (eng::Node* mask = copy->FindChild("SpriteMask")) mask->SetLocalScale(page->UnitsMaskScale);
    copy->SetActive(false);
    page->ObjBeCapturedUnits = copy->Self();
}

void UIResult::PlayPanelAni() {
    UIResult* page = Instance.Get();
    if (!page) return;
    if (eng::Node* copy = page->ObjBeCapturedUnits.Get()) copy->SetActive(true);
    if (TextConsoleSimulatorEx* t = page->AniStartScript.Get()) t->SetEnabled(true);
}

// ---- leaving ----

void UIResult::OnGameOver() {
    // One way back: a second press would open a second cover.
    if (m_leaving) return;
    m_leaving = true;
    SoundManager::PlaySound(SoundManager::SoundType::Btn, 1.0f);
    if (GameController* gc = GameController::Instance) gc->ClearGame();
    UIManager::OpenUI(UIType::UIBlackScreen, CanvasType::CanvasTop, std::any(), -1);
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
    return EM_ASM_INT({
        try {
            var path = UTF8ToString($0);
            var bytes = FS.readFile(path);
            var url = URL.createObjectURL(new Blob([bytes], {type: 'image/png'}));
            var a = document.createElement('a');
            a.href = url;
            a.download = path.substring(path.lastIndexOf('/') + 1);
            document.body.appendChild(a);
            a.click();
            a.remove();
            setTimeout(function () { URL.revokeObjectURL(url); }, 10000);
            return 1;
        } catch (e) {
            return 0;
        }
    }, path.c_str()) != 0;
}
#else
bool UIResult::SystemOpenFile(const std::string& path) {
    const char* argv[] = {"xdg-open", path.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) return false;
    // The handler may stay open: reaped on a later share.
    g_openers.push_back(pid);
    std::erase_if(g_openers, [](pid_t p) { return waitpid(p, nullptr, WNOHANG) == p; });
    return true;
}
#endif

void UIResult::OnShare() {
    SoundManager::PlaySound(SoundManager::SoundType::Btn, 1.0f);
    // The frame that holds the page is drawn first.
    TimerManager::SetWaitOneFrame([self = eng::Handle<UIResult>(this)] {
        if (UIResult* page = self.Get()) page->SavePng();
    });
}

bool UIResult::SavePng() {
    const std::string path = SharePath();
    if (!eng::DeviceInfo::EnsureDataDir()) {
        eng::Log::Error("UIResult SavePng error:no data folder");
        return false;
    }
    const bool written = g_hooks.capture ? g_hooks.capture(path) : PlatformCapture(path);
    if (!written) {
        eng::Log::Error("UIResult SavePng error:no frame to capture");
        return false;
    }
    ++g_pngWritten;
    DoShare();
    return true;
}

void UIResult::DoShare() {
    const std::string text = ReplaceFirst(DataManager::GetText("ShareText"), "{0}", std::to_string(m_days));
    const std::string title = DataManager::GetText("ShareTitle");
    eng::Log::Info("UIResult OnShare: " + text);
    const std::string path = SharePath();
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        eng::Log::Error("UIResult DoShare error:no screenshot to share");
        return;
    }
    if (!g_hooks.openFile)
        eng::Log::Info("UIResult DoShare: no system handler here, the screenshot is not opened");
    else if (!g_hooks.openFile(path))
        eng::Log::Info("UIResult DoShare: the system handler could not be started, the screenshot is not opened");
    if (!g_hooks.clipboard)
        eng::Log::Info("UIResult DoShare: no clipboard here, the share text is not copied");
    else if (!g_hooks.clipboard(title + "\n" + text))
        eng::Log::Info("UIResult DoShare: the clipboard refused the share text");
}
