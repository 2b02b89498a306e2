/*
 * Turns a watcher's key presses into pause, single step and speed for a board's playback, and
 * reports its progress in a banner. Tick reads the keys early in the frame, empties the input and
 * has Apply set the world's time scale. Update later ends a step once the playback's applied count
 * has moved, then rebuilds the banner text. Both look the playback up on the board's node each
 * time, so they cope with a board that has gone.
 */
#include "game/app/ReplayViewer.h"

#include <cstdio>

#include "engine/input/Input.h"
#include "engine/render/Canvas.h"
#include "engine/scene/Node.h"
#include "engine/ui/Label.h"
#include "engine/ui/Picture.h"
#include "game/board/Game.h"
#include "game/board/ReplayPlayback.h"
#include "game/data/DataManager.h"

namespace {
constexpr int kBannerSortingOrder = 1900;  // above the game, below the window's pause overlay

// GetText yielding an empty string selects the fallback, so the banner still reads sensibly
// without a table entry.
std::string TextOr(const char* id, const char* fallback) {
    std::string t = DataManager::GetText(id);
    return t.empty() ? fallback : t;
}
}  // namespace

ReplayViewer& ReplayViewer::Create(eng::World& world, Game& board) {
    eng::Node* n = world.PersistentRoot().AddChild("ReplayViewer");
    auto& v = n->Add<ReplayViewer>();
    // Set only after Add returns, so Awake must not rely on m_board.
    v.m_board = eng::Handle<Game>(&board);
    return v;
}

// The time scale belongs to the world and outlives this component: without the reset, closing a
// paused replay would leave the world frozen.
ReplayViewer::~ReplayViewer() {
    if (eng::World* w = eng::World::Current()) {
        w->RemovePass(this);
        w->GetTime().timeScale = 1;
    }
}

void ReplayViewer::Awake() {
    GetWorld().AddFirstInputPass(this);
    eng::World::ConstructionScope scope(GetWorld());
    eng::Node* o = GetNode().AddChild("Banner");
    o->SetSize({1080, 2340});
    auto& canvas = o->Add<eng::Canvas>();
    canvas.SortingOrder = kBannerSortingOrder;
    canvas.RenderMode = eng::Canvas::Mode::World;
    eng::Node* bar = o->AddChild("Bar");
    bar->SetLocalPosition({0, 1080, 0});
    bar->SetSize({1080, 150});
    bar->Add<eng::Picture>().Tint = {0, 0, 0, 0.6f};
    eng::Node* t = o->AddChild("TextReplay");
    t->SetLocalPosition({0, 1080, 0});
    t->SetSize({1040, 130});
    auto& l = t->Add<eng::Label>();
    l.FontSize = 44;
    l.TextColor = {1, 1, 1, 1};
    l.BestFit = true;
    l.MinSize = 20;
    l.MaxSize = 44;
    l.Wrap = true;
    l.RichText = false;
    l.RaycastTarget = false;
    m_banner = eng::Handle<eng::Label>(&l);
}

// Paused at speed 2 gives 0; a step lifts that to 2 until it ends, then it is 0 again.
void ReplayViewer::Apply() { GetWorld().GetTime().timeScale = m_paused && !m_stepping ? 0.f : m_speed; }

void ReplayViewer::Tick(eng::World&) {
    for (const eng::KeyEvent& k : eng::Input::KeyEvents()) {
        if (k.kind != eng::KeyEvent::Kind::Down || k.repeat) continue;
        if (k.key == "Space") {
            m_paused = !m_paused;
            // Space during a step therefore resumes normal play instead of stopping at the next
            // input.
            m_stepping = false;
        } else if (k.key == "N" && m_paused) {
            const ReplayPlayback* p = m_board.Get() ? m_board.Get()->GetNode().Get<ReplayPlayback>() : nullptr;
            m_stepping = p != nullptr;
            // With 7 inputs applied, the step lasts until Applied() reaches at least 8.
            m_stepFrom = p ? p->Applied() : 0;
        } else if (k.key == "1" || k.key == "2" || k.key == "4") {
            m_speed = float(k.key[0] - '0');
        }
    }
    // The replay is the only player: nothing of the person watching reaches the game.
    eng::Input::ConsumeKeys();
    eng::Input::ConsumePointer();
    Apply();
}

void ReplayViewer::Update() {
    const ReplayPlayback* p = m_board.Get() ? m_board.Get()->GetNode().Get<ReplayPlayback>() : nullptr;
    // A playback that is gone or no longer Playing may never raise its count, so that ends the
    // step too; otherwise time would keep running while paused.
    if (m_stepping && (!p || p->Applied() > m_stepFrom || p->State() != ReplayPlayback::Result::Playing)) {
        m_stepping = false;
        Apply();
    }
    std::string text = TextOr("Replay", "Replay");
    if (p && p->Log) {
        char buf[96];
        // Day 12 with 3 of 40 inputs applied at double speed adds " · 12 · 3/40 · 2×".
        std::snprintf(buf, sizeof buf, " · %d · %zu/%zu · %g×", p->Log->day, p->Applied(), p->Log->inputs.size(),
                      double(m_speed));
        text += buf;
        if (p->State() == ReplayPlayback::Result::Differs)
            text += "\n" + TextOr("ReplayDiffers", "The replay no longer matches this game");
        else if (p->State() == ReplayPlayback::Result::Done)
            text += "\n" + TextOr("ReplayOver", "Replay over");
        else if (m_paused)
            text += "\n" + TextOr("Paused", "Paused") + " · " + TextOr("ReplayKeys", "Space pause · N next move · 1 2 4 speed");
        else
            text += "\n" + TextOr("ReplayKeys", "Space pause · N next move · 1 2 4 speed");
    }
    // m_shown is updated only when the label exists, so unchanged text is not assigned again each
    // frame.
    if (text != m_shown)
        if (eng::Label* l = m_banner.Get()) {
            l->Text = text;
            m_shown = text;
        }
}
