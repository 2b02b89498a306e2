#include "game/app/KeyControl.h"

#include <cctype>

#include "engine/input/Input.h"
#include "engine/platform/Platform.h"
#include "engine/scene/Node.h"
#include "engine/ui/Button.h"
#include "engine/ui/TextInput.h"
#include "game/board/BoardCursor.h"
#include "game/board/Game.h"
#include "game/board/UIGameSkillBtn.h"
#include "game/online/HouseAdvertCard.h"
#include "game/run/GameController.h"
#include "game/ui/FocusRing.h"
#include "game/ui/UIManager.h"
#include "game/ui/UIType.h"

namespace {

using A = KeyControl::Action;

// SDL names keys with capitals ("Space", "A"); a script or a layout may not.
bool Is(std::string_view key, std::string_view name) {
    if (key.size() != name.size()) return false;
    for (size_t i = 0; i < key.size(); ++i)
        if (std::tolower((unsigned char)key[i]) != std::tolower((unsigned char)name[i])) return false;
    return true;
}

struct Named {
    std::string_view key;
    A action;
    int skill = -1;
};
constexpr Named kKeys[] = {
    {"Up", A::Up},         {"W", A::Up},          {"Down", A::Down},          {"S", A::Down},
    {"Left", A::Left},     {"A", A::Left},        {"Right", A::Right},        {"D", A::Right},
    {"Space", A::Confirm}, {"Return", A::Confirm}, {"Keypad Enter", A::Confirm}, {"Escape", A::Back},
    {"H", A::Hint},        {"1", A::Skill, 0},    {"2", A::Skill, 1},         {"3", A::Skill, 2},
    {"4", A::Skill, 3},    {"Keypad 1", A::Skill, 0}, {"Keypad 2", A::Skill, 1}, {"Keypad 3", A::Skill, 2},
    {"Keypad 4", A::Skill, 3},
    {"Pad dpup", A::Up},   {"Pad dpdown", A::Down}, {"Pad dpleft", A::Left},  {"Pad dpright", A::Right},
    {"Pad a", A::Confirm}, {"Pad b", A::Back},     {"Pad back", A::Back},      {"Pad start", A::Settings},
    {"Pad y", A::Hint},
    {"Pad lefttrigger", A::Skill, 0}, {"Pad leftshoulder", A::Skill, 1},
    {"Pad rightshoulder", A::Skill, 2}, {"Pad righttrigger", A::Skill, 3},
};

bool Repeats(A a) { return a == A::Up || a == A::Down || a == A::Left || a == A::Right || a == A::Next || a == A::Previous; }

Direction::Type DirectionOf(A a) {
    switch (a) {
        case A::Up: return Direction::Type::Up;
        case A::Down: return Direction::Type::Down;
        case A::Left: return Direction::Type::Left;
        case A::Right: return Direction::Type::Right;
        default: return Direction::Type::None;
    }
}

UIBase* OpenScreen(UIType t) { return UIManager::IsOpen(t) ? UIManager::GetUI(t) : nullptr; }

void Click(eng::Node* n) {
    if (eng::Button* b = n ? n->Get<eng::Button>() : nullptr; b && b->IsActiveAndEnabled()) b->OnPointerClick({});
}

// The board in play, when no screen is above it.
Game* BoardInPlay() {
    Game* g = GameController::Instance ? GameController::Instance->CurrentGame() : nullptr;
    return g && g->GetNode().ActiveInHierarchy() && !g->IsRunEnded() ? g : nullptr;
}

// The screen whose controls take the keys, from the top down: the house advert's card over
// everything, then the screens; none when the board has them (or nothing shows).
struct Top {
    eng::Node* root = nullptr;
    UIBase* screen = nullptr;  // null for the advert's card
};
Top KeyScreen(eng::World& w) {
    if (eng::Node* ad = w.PersistentRoot().FindChild("HouseAdvert"); ad && ad->ActiveInHierarchy() && ad->Get<HouseAdvertCard>())
        return {ad, nullptr};
    UIBase* s = UIManager::OpenPopup();
    for (UIType t : {UIType::UILoading, UIType::UIStart})
        if (!s) s = OpenScreen(t);
    if (!s && !BoardInPlay()) s = OpenScreen(UIType::UIResult);
    return {s ? &s->GetNode() : nullptr, s};
}

}  // namespace

KeyControl& KeyControl::Create(eng::World& world) { return world.PersistentRoot().AddChild("KeyControl")->Add<KeyControl>(); }

KeyControl::~KeyControl() { GetWorld().RemovePass(this); }

void KeyControl::Awake() {
    GetWorld().AddPass(this, true);
    m_ring = eng::Handle<FocusRing>(&FocusRing::Ensure(GetWorld()));
}

KeyControl::Action KeyControl::ActionOf(const eng::KeyEvent& k, int& skill) {
    skill = -1;
    if (k.kind != eng::KeyEvent::Kind::Down) return A::None;
    // Ctrl and Alt chords belong to the window (Alt+Enter is fullscreen).
    if (k.mods & (eng::KeyEvent::Ctrl | eng::KeyEvent::Alt)) return A::None;
    A a = A::None;
    if (Is(k.key, "Tab")) {
        a = (k.mods & eng::KeyEvent::Shift) ? A::Previous : A::Next;
    } else {
        for (const Named& n : kKeys)
            if (Is(k.key, n.key)) {
                a = n.action;
                skill = n.skill;
                break;
            }
    }
    // Held down, only the walking keys repeat: a held Enter must not press twice.
    if (k.repeat && !Repeats(a)) return A::None;
    return a;
}

void KeyControl::Tick(eng::World& w) {
    if (w.Paused()) return;  // the pause overlay took the key
    FocusRing* ring = m_ring.Get();
    if (!ring) return;
    const auto& keys = eng::Input::KeyEvents();
    if (keys.empty() && !ring->Focused()) return;
    // Keys typed into a text input are its own. A gamepad types nothing: its buttons take the keys
    // from the field and act as ever, so a player with a pad is never held there.
    if (eng::Platform* p = w.GetPlatform(); p && p->TextInputActive()) {
        bool pad = false;
        for (const eng::KeyEvent& k : keys) pad |= k.kind == eng::KeyEvent::Kind::Down && k.key.rfind("Pad ", 0) == 0;
        if (!pad) return;
        std::vector<eng::TextInput*> fields;
        if (eng::Node* root = KeyScreen(w).root) root->GetAllInChildren(fields, false);
        for (eng::TextInput* f : fields) f->Blur();
    }
    ring->SetRoot(KeyScreen(w).root);
    for (const eng::KeyEvent& k : keys) {
        int skill = -1;
        const A a = ActionOf(k, skill);
        if (a == A::None) continue;
        // A press may open or close a screen: the next one goes to what is on top then.
        const Top top = KeyScreen(w);
        ring->SetRoot(top.root);
        if (top.root) OnScreen(a, top.screen);
        else if (Game* g = BoardInPlay()) OnBoard(*g, a, skill);
    }
}

void KeyControl::OnScreen(Action a, UIBase* screen) {
    FocusRing* ring = m_ring.Get();
    if (!ring) return;
    switch (a) {
        case A::Next:
        case A::Down: ring->Move(+1); break;
        case A::Previous:
        case A::Up: ring->Move(-1); break;
        case A::Left:
            if (!ring->Adjust(-1)) ring->Move(-1);
            break;
        case A::Right:
            if (!ring->Adjust(+1)) ring->Move(+1);
            break;
        case A::Confirm: ring->Press(); break;
        case A::Back: ring->Dismiss(); break;
        case A::Settings:
            // Start toggles the settings: it opens them from the cover, and closes them.
            if (!screen) break;
            if (screen->type == UIType::UISettings) ring->Dismiss();
            else if (screen->type == UIType::UIStart) Click(screen->GetNode().Find("Book/Bottom/BtnSetting"));
            break;
        default: break;
    }
}

void KeyControl::OnBoard(Game& g, Action a, int skill) {
    BoardCursor& cursor = BoardCursor::Ensure(g);
    switch (a) {
        case A::Up:
        case A::Down:
        case A::Left:
        case A::Right: cursor.Step(DirectionOf(a)); break;
        case A::Confirm: cursor.Pick(); break;
        case A::Hint: cursor.AskHint(); break;
        case A::Skill:
            if (skill >= 0 && size_t(skill) < g.SkillUIs.size())
                if (UIGameSkillBtn* s = g.SkillUIs[size_t(skill)].Get()) Click(s->Btn.Get() ? s->Btn.Get() : &s->GetNode());
            break;
        case A::Back:
        case A::Settings: Click(g.GetNode().Find("BtnSetting")); break;
        default: break;
    }
}
