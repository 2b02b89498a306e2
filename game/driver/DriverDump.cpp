// The driver's dump: one writer per section, the line assembled from them in a fixed key order.
#include <cstdlib>
#include <string_view>
#include <variant>

#include "engine/scene/Reflection.h"
#include "engine/scene/World.h"
#include "engine/storage/SettingsStore.h"
#include "engine/platform/Platform.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Label.h"
#include "game/app/DesktopWindow.h"
#include "game/app/GameApp.h"
#include "game/app/ScreenFit.h"
#include "game/board/BoardCursor.h"
#include "game/board/Game.h"
#include "game/board/GameHint.h"
#include "game/board/ReplayPlayback.h"
#include "game/board/UIGameSkillBtn.h"
#include "game/common/JsonWriter.h"
#include "game/common/PlayerSettings.h"
#include "game/common/VersionManager.h"
#include "game/data/DataManager.h"
#include "game/driver/DayResultView.h"
#include "game/driver/ScriptRunner.h"
#include "game/effects/GameFxManager.h"
#include "game/online/BackendManager.h"
#include "game/pieces/Unit.h"
#include "game/pieces/UnitProp.h"
#include "game/run/GameController.h"
#include "game/run/ReplayRecorder.h"
#include "game/run/UserInfo.h"
#include "game/screens/UIResult.h"
#include "game/ui/FocusRing.h"

namespace {

// What the sections read: the shown board (null without one) and the game seconds of the launch.
struct DumpState {
    // Dump fills these members by position, so their order must match its initializer. The game
    // pointer may be null and every section that uses it checks; the world is used without a check
    // and must be set.
    Game* g = nullptr;
    double time = 0;
    eng::World* world = nullptr;
    const std::string* replayFile = nullptr;  // the log `replay` played
};

// The board's values as its field table gives them: numbers as numbers, enumerators by name;
// null when there is no board (or no such field).
void BoardField(JsonWriter& j, const Game* g, std::string_view key) {
    // The key goes out before anything is known about the value, so each path below has to write
    // exactly one value or the JSON would be malformed. The key is also the name looked up in the
    // field table, so renaming a registered field without changing its key here turns the entry
    // into null.
    j.Key(key);
    const eng::TypeInfo* info = g ? eng::Registry::Of(*g) : nullptr;
    const eng::FieldInfo* f = info ? info->FindField(key) : nullptr;
    // Lists, fields without a getter and kinds that are not plain values all end as null, since
    // the branches below handle single values only.
    if (!f || !f->get || f->isList || !eng::IsValueKind(f->kind)) {
        j.Null();
        return;
    }
    const eng::FieldValue v = f->get(*g);
    // An enumerator is held as an int, so this test has to come before the int branch, which would
    // otherwise write its number instead of its name.
    if (f->kind == eng::FieldKind::Enum)
        j.Text(f->EnumName(std::get<int>(v)));
    else if (const int* n = std::get_if<int>(&v))
        j.Int(*n);
    else if (const bool* b = std::get_if<bool>(&v))
        j.Bool(*b);
    else if (const float* x = std::get_if<float>(&v))
        j.Number(*x);
    else if (const std::string* t = std::get_if<std::string>(&v))
        j.Text(*t);
    else
        j.Null();
}

// Writes a position as [x, y]. On the board x is the row and y the column, as the direction steps
// in WriteHint show, so row 2, column 5 becomes [2,5].
void Cell(JsonWriter& j, Int2 p) {
    j.BeginArray();
    j.Int(p.x);
    j.Int(p.y);
    j.EndArray();
}

void WriteBoard(JsonWriter& j, DumpState& s) {
    const Game* g = s.g;
    BoardField(j, g, "CurLevel");
    j.Key("SceneId");  // of the day's scene entry, which the board's own SceneId (the record found) may lack
    // The scene id is read only when the board has its day's data; a board without it gives null,
    // as no board does.
    if (g && g->CurLevelData)
        j.Int(g->CurSceneInfo.SceneId);
    else
        j.Null();
    // The keys come out in the order of this list, and each one must be a field registered for the
    // board.
    for (std::string_view key : {"CurGameStatus", "CurGameResult", "CurCtrlStatus", "CurChance", "CurChanceTotal",
                                 "CurTargetTotal", "CurTargetNum", "CurTargetUINum", "CurScore", "CurCompleteScore",
                                 "CurClearShotNum", "CurPropNum"})
        BoardField(j, g, key);
    // Null means there is no board, while 0 means a board with nothing in flight or with no
    // effects manager.
    j.Key("Flights");
    if (g)
        j.Int(g->GameFxManager ? g->GameFxManager->FlightCount() : 0);
    else
        j.Null();
    j.Key("PosSelect");
    if (g)
        Cell(j, g->PosSelect);
    else
        j.Null();
}

void WriteGrid(JsonWriter& j, DumpState& s) {
    j.Key("GridUnits");
    if (!s.g) {
        j.Null();
        return;
    }
    j.BeginArray();
    // The outer array holds rows and the inner ones columns, so GridUnits[2][5] in the dump is row
    // 2, column 5.
    for (int r = 0; r < Game::ROWS; ++r) {
        j.BeginArray();
        for (int c = 0; c < Game::COLUMNS; ++c) {
            Unit* u = s.g->GridUnits[size_t(r)][size_t(c)].Get();
            // An empty cell is written as null rather than left out, so the pieces after it keep
            // their column.
            if (!u) {
                j.Null();
                continue;
            }
            j.BeginObject();
            j.FieldText("Type", UnitTypeName(u->Type));
            // The object's own class decides its keys: a prop has TypeProp and CurBlockTimes, and
            // any other piece has CurNum and IsFrozen. A reader of the dump has to test which keys
            // are present.
            if (auto* p = dynamic_cast<UnitProp*>(u)) {
                j.FieldText("TypeProp", UnitPropTypeName(p->TypeProp));
                j.Field("CurBlockTimes", p->CurBlockTimes);
            } else {
                j.Field("CurNum", u->CurNum);
                j.FieldBool("IsFrozen", u->IsFrozen());
            }
            j.EndObject();
        }
        j.EndArray();
    }
    j.EndArray();
}

void WriteSkills(JsonWriter& j, DumpState& s) {
    const Game* g = s.g;
    j.Key("Skills");
    // The skill manager is asked for apart from the board, so charges and prices can appear while
    // no board is shown; Pressable is then false.
    if (GameController::SkillManager) {
        j.BeginArray();
        for (int k = 0; k < BOARD_ANIMAL_KIND_COUNT; ++k) {
            // The loop index serves as the UnitType, so the animals on the board must hold the
            // values from 0 up without gaps. The same number is the skill's id for the price and
            // its place in the button list.
            const auto& info = GameController::SkillManager->GetInfo(UnitType(k));
            j.BeginObject();
            j.Field("CurCount", info.CurCount);
            j.Field("UsedTimes", info.UsedTimes);
            // The price depends on the uses so far, so it can change after a skill is used even
            // when the charge does not.
            j.Field("Price", DataManager::GetSkillCost(k, info.UsedTimes));
            // The button list may be shorter than the number of animals, so the index is checked
            // before it is used, and a missing button counts as not pressable.
            const UIGameSkillBtn* btn = g && size_t(k) < g->SkillUIs.size() ? g->SkillUIs[size_t(k)].Get() : nullptr;
            j.FieldBool("Pressable", btn && btn->Interactable());
            j.EndObject();
        }
        j.EndArray();
    } else {
        j.Null();
    }
    j.Key("SkillMode");
    // A skill type is written only while the board waits for a target; outside that mode the
    // stored type is not shown.
    if (g && g->IsSkillTargetMode())
        j.Text(UnitTypeName(g->CurSkillType));
    else
        j.Null();
}

void WriteHint(JsonWriter& j, DumpState& s) {
    const Game* g = s.g;
    j.Key("Hint");
    if (!g || !g->gameHint || !g->gameHint->curMatch.IsActive()) {
        j.Null();
        return;
    }
    const GameHint::GameHintOneMatch& m = g->gameHint->curMatch;
    const Unit* from = m.HintUnit.Get();
    // The piece to move may be gone while the hint is still active. From is then the unselected
    // position, and To is counted from that same value.
    const Int2 f = from ? from->Pos : BoardConst::UNSELECT_POS;
    Int2 to = f;
    // The hint stores a piece and a direction, so the target cell is worked out here. Up and down
    // change x, the row: a piece at [3,2] moving up goes to [2,2], and moving right to [3,3]. With
    // no direction, To equals From.
    switch (m.HintUnitDir) {
        case Direction::Type::Up: to.x -= 1; break;
        case Direction::Type::Down: to.x += 1; break;
        case Direction::Type::Left: to.y -= 1; break;
        case Direction::Type::Right: to.y += 1; break;
        case Direction::Type::None: break;
    }
    j.BeginObject();
    j.Key("From");
    Cell(j, f);
    j.Key("To");
    Cell(j, to);
    j.Key("Cells");
    j.BeginArray();
    // Pieces that no longer exist are passed over, so Cells can be shorter than the hint's own
    // list.
    for (const auto& h : m.HintUnits)
        if (const Unit* u = h.Get()) Cell(j, u->Pos);
    j.EndArray();
    j.EndObject();
}

// Takes the tips: each is reported once.
void WriteTips(JsonWriter& j, DumpState& s) {
    // Without a board this is an empty array, not null. Taking the tips also changes the board, so
    // two dumps in a row can differ here though nothing was played between them.
    j.Key("Tips");
    j.BeginArray();
    if (s.g)
        for (Game::GameTip t : s.g->TakePlayedTips()) j.Text(Game::GameTipName(t));
    j.EndArray();
}

void WriteScreens(JsonWriter& j, DumpState&) {
    j.Key("OpenScreens");
    j.BeginArray();
    for (UIBase* ui : UIManager::OpenScreens()) j.Text(UITypeName(ui->type));
    j.EndArray();
}

// The search with position 0 tests for a name that begins with "Obj"; "Panel" may stand anywhere.
// Both are case-sensitive, so "ObjTurntable" and "WinPanel" match and "objTurntable" does not.
bool IsPanel(const eng::Node& n) { return n.Name().rfind("Obj", 0) == 0 || n.Name().find("Panel") != std::string::npos; }

// The name of a popup's visible panel: the topmost (last) shown direct child named like one.
const eng::Node* VisiblePanel(const UIBase& popup) {
    const eng::Node& n = popup.GetNode();
    // Counting down with the test before the decrement works for an unsigned index: three children
    // are visited as 2, 1, 0, and none at all skips the loop.
    for (size_t i = n.ChildCount(); i-- > 0;) {
        const eng::Node* c = n.Child(i);
        // Only the child's own switch is read, so hidden parents do not matter here.
        if (c && c->ActiveSelf() && IsPanel(*c)) return c;
    }
    return nullptr;
}

void WritePopup(JsonWriter& j, DumpState& s) {
    j.Key("Popup");
    if (UIBase* p = UIManager::OpenPopup()) {
        j.BeginObject();
        j.FieldText("Type", p->TypeName());
        j.Key("Panel");
        // An open popup with no child that looks like a panel still gets its object, with a null
        // Panel.
        if (const eng::Node* panel = VisiblePanel(*p))
            j.Text(panel->Name());
        else
            j.Null();
        j.EndObject();
    } else if (s.g && s.g->RefusedDayResult()) {
        // Asked for but not shown (no such screen): nothing on screen, so no panel is visible.
        j.BeginObject();
        // There is no popup object to ask for its type, so the name is written out. The object has
        // the same two keys as that of a popup on screen.
        j.FieldText("Type", "UILevelResult");
        j.Key("Panel");
        j.Null();
        j.EndObject();
    } else {
        j.Null();
    }
}

void WriteDecided(JsonWriter& j, DumpState& s) {
    const Game* g = s.g;
    j.Key("Decided");
    // Both conditions are needed: a day that is over but has no result yet is not reported as
    // decided.
    if (g && g->CurGameStatus == Game::GameStatus::Over && g->CurGameResult != Game::GameResult::None) {
        j.BeginObject();
        j.FieldText("CurGameStatus", Game::GameStatusName(g->CurGameStatus));
        j.FieldText("CurGameResult", Game::GameResultName(g->CurGameResult));
        j.EndObject();
    } else {
        j.Null();
    }
}

void WriteTurntable(JsonWriter& j, DumpState&) {
    j.Key("Turntable");
    UILevelResult* r = DayResult();
    // The result screen must be tested first, because DayResult gives null unless that screen is
    // open. The panel itself must also be active together with its parents.
    if (r && PanelShown(r->ObjTurntable)) {
        j.BeginObject();
        j.FieldText("CurReward", UILevelResult::RewardName(r->CurReward));
        // A missing run controller gives 0 chances here, whereas the Run section writes null for
        // it.
        j.Field("CurTurnTableChance", GameController::Instance ? GameController::Instance->CurTurnTableChance : 0);
        j.FieldBool("Turning", r->IsTurning());
        j.EndObject();
    } else {
        j.Null();
    }
}

// The coins the board's counter shows, which roll up to the run's a moment after a win.
void WriteCoins(JsonWriter& j, DumpState& s) {
    j.Key("Coins");
    if (eng::Label* coins = s.g ? s.g->TextCoin.Get() : nullptr)
        j.Int(std::atoll(coins->Text.c_str()));
    else
        j.Null();
}

void WriteRun(JsonWriter& j, DumpState&) {
    j.Key("Run");
    // The run belongs to the controller, not to the board, so it can be reported while no board is
    // shown.
    GameController* rc = GameController::Instance;
    if (!rc) {
        j.Null();
        return;
    }
    j.BeginObject();
    j.Field("CurLevel", rc->CurLevel);
    j.Field("CurScore", rc->CurScore);
    j.Field("CurRewardCoin", rc->CurRewardCoin);
    j.Field("curLeftChance", rc->curLeftChance);
    j.Field("CurTurnTableChance", rc->CurTurnTableChance);
    j.FieldBool("HasRestoredLife", rc->HasRestoredLife);
    j.Key("passedLevels");
    j.BeginArray();
    // The entries keep the order in which the run holds them; they are neither sorted nor stripped
    // of duplicates.
    for (int s : rc->passedLevels) j.Int(s);
    j.EndArray();
    j.EndObject();
}

void WriteBackend(JsonWriter& j, DumpState&) {
    j.Key("Backend");
    j.BeginObject();
    // These values are read from static members, so this section has no null form and appears
    // whether or not there is a board.
    j.FieldBool("LoggedIn", BackendManager::IsLoggedIn());
    j.FieldText("BackendId", BackendManager::BackendId);
    j.Field("Queued", int(BackendManager::QueuedCount()));
    j.EndObject();
}

void WriteContent(JsonWriter& j, DumpState&) {
    j.Key("Content");
    const VersionManager* v = VersionManager::Instance;
    if (!v) {
        j.Null();
        return;
    }
    j.BeginObject();
    // Version is the persistent version when there is one, else the streaming one: with "5"
    // streaming and an empty persistent value it is "5". Both sources follow under their own keys,
    // so a reader can see which was taken.
    j.FieldText("Version", v->versionLocalPersistent.empty() ? v->versionLocalStreaming : v->versionLocalPersistent);
    j.FieldText("versionLocalStreaming", v->versionLocalStreaming);
    j.FieldText("versionLocalPersistent", v->versionLocalPersistent);
    j.Key("Sequence");
    j.UInt(v->SequenceLocal());
    j.FieldText("Update", VersionManager::StateName(v->State()));
    j.Key("Progress");
    j.Number(v->DownloadProgress());
    j.EndObject();
}

// Every stored key with its value as stored.
void WriteProfile(JsonWriter& j, DumpState&) {
    j.Key("Profile");
    j.BeginObject();
    // The keys come from the store and not from a fixed list, so they can differ from one profile
    // to the next. An Int entry becomes a number and an entry of another kind is written as text.
    for (const eng::SettingsStore::Entry& e : UserInfo::Store().Entries()) {
        j.Key(e.key);
        if (e.kind == eng::SettingsStore::Kind::Int)
            j.Int(e.intValue);
        else
            j.Text(e.text);
    }
    j.EndObject();
}

void WriteStory(JsonWriter& j, DumpState&) {
    j.Key("Story");
    // The page is held through a handle, which has to be resolved and tested each time because the
    // page may not exist.
    UIResult* page = UIResult::Instance.Get();
    if (!page) {
        j.Null();
        return;
    }
    j.BeginObject();
    j.FieldText("Text", page->StoryPlain());
    j.Field("Shown", page->Shown());
    j.FieldText("Grade", std::string(page->GradeShown()));
    j.FieldText("Comment", std::string(page->CommentShown()));
    j.EndObject();
}

void WriteTime(JsonWriter& j, DumpState& s) {
    j.Key("Time");
    // These are the seconds that Dump worked out from the world's clock, not the time of day.
    j.Number(s.time);
}

// The desktop's view: the board's keyboard cursor (where every day's starts until a key moves
// it), the keyboard focus, the window's focus and pause, what the window cuts off at its present
// size, and the player's comfort settings.
void WriteDesktop(JsonWriter& j, DumpState& s) {
    j.Key("Cursor");
    if (s.g) {
        const BoardCursor* c = BoardCursor::Find(*s.g);
        // A board without a cursor object reports the start cell, so the key is null only when
        // there is no board.
        Cell(j, c ? c->Cell() : BoardCursor::START_CELL);
    } else {
        j.Null();
    }
    const DesktopWindow* desk = DesktopWindow::Find(*s.world);
    // Without a desktop window the game counts as focused and not paused, which is why one test
    // accepts a null window and the next one refuses it.
    j.FieldBool("Focus", !desk || desk->HasFocus());
    j.FieldBool("Paused", desk && desk->Paused());
    j.Key("FocusedWidget");
    const FocusRing* ring = FocusRing::Find(*s.world);
    // No focus ring and a ring with nothing focused both give an empty path, and both are written
    // as null.
    if (std::string path = ring ? ring->FocusedPath() : std::string(); !path.empty())
        j.Text(path);
    else
        j.Null();
    j.Key("Offscreen");
    j.BeginArray();
    eng::Platform* p = s.world->GetPlatform();
    // The check needs a screen size, so without a platform or renderer the list stays empty. An
    // empty array therefore does not prove that every widget fits.
    if (eng::Renderer* r = p ? p->GetRenderer() : nullptr) {
        const eng::Vec2 screen = r->ScreenSize();
        for (const std::string& path : OffscreenWidgets(*s.world, int(screen.x), int(screen.y))) j.Text(path);
    }
    j.EndArray();
    j.Key("Settings");
    j.BeginObject();
    // The settings are static members and are written even when there is no board or desktop
    // window.
    j.Field("MusicVolume", PlayerSettings::MusicVolume);
    j.Field("SoundVolume", PlayerSettings::SoundVolume);
    j.FieldBool("IsReduceMotion", PlayerSettings::IsReduceMotion);
    j.Field("HintDelay", PlayerSettings::HintDelay);
    j.FieldBool("IsLargeText", PlayerSettings::IsLargeText);
    j.EndObject();
}

// The day's move log: the one `replay` plays on the board, else the one being recorded.
void WriteReplay(JsonWriter& j, DumpState& s) {
    j.Key("Replay");
    // A resumed day's playback is done once its board shows; the day is then logged again.
    const ReplayPlayback* p =
        s.g && !ReplayRecorder::Recording() ? s.g->GetNode().Get<ReplayPlayback>() : nullptr;
    // There are three outcomes. While a log is being recorded the playback pointer is null, even
    // if the board carries a playback object, so the recorder's values are used. Otherwise a
    // playback on the board supplies them, and with neither the section is null. A recording
    // without a board is null as well.
    if (!s.g || (!p && !ReplayRecorder::Recording())) {
        j.Null();
        return;
    }
    j.BeginObject();
    j.FieldText("File", p ? *s.replayFile : ReplayRecorder::CurrentFile());
    j.Field("Steps", s.g->ReplayStep());
    j.Field("Inputs", p ? (long long)p->Applied() : ReplayRecorder::InputCount());
    // The playback state is used as an index, so these names must follow the order of its
    // enumerators, and a new state needs a name here or the index would run past the array.
    static constexpr const char* kResults[] = {"Playing", "Done", "Differs"};
    j.FieldText("Result", p ? kResults[int(p->State())] : "Recording");
    j.Key("DiffStep");
    // A step number is written only when the playback differs; in the other states, and while
    // recording, it is null.
    if (p && p->State() == ReplayPlayback::Result::Differs)
        j.Int(p->DiffStep());
    else
        j.Null();
    j.EndObject();
}

using SectionWriter = void (*)(JsonWriter&, DumpState&);
// The dump's sections in its key order, which readers of older dumps may still rely on.
constexpr SectionWriter kSections[] = {WriteBoard,   WriteGrid,      WriteSkills, WriteHint,    WriteTips,
                                       WriteScreens, WritePopup,     WriteDecided, WriteTurntable, WriteCoins,
                                       WriteRun,     WriteBackend,   WriteContent, WriteProfile, WriteStory,
                                       WriteTime,    WriteDesktop,   WriteReplay};

}  // namespace

// Builds one JSON object by running the section writers in table order on a shared state, and
// returns its text. A section has to leave the writer inside this outer object, with every array
// and object it opened closed again, because the next one goes on from there. The time is counted
// from the stored start: a clock at 12.5 with a start at 2 gives 10.5.
std::string ScriptRunner::Dump() {
    DumpState s{m_app.CurrentGame(), m_world.GetTime().time - m_startTime, &m_world, &m_replayFile};
    JsonWriter j;
    j.BeginObject();
    for (SectionWriter write : kSections) write(j, s);
    j.EndObject();
    return j.Str();
}
