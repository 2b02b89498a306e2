// The driver's day codes and typing: `code` plays the day a code names as a one-day challenge,
// `type` types into the text input that has the keyboard.
#include "engine/input/Input.h"
#include "engine/platform/Platform.h"
#include "engine/scene/World.h"
#include "game/app/GameApp.h"
#include "game/board/Game.h"
#include "game/driver/ScriptRunner.h"
#include "game/run/GameController.h"

bool ScriptRunner::PlayDayCode(const DriverCommand& c) {
    GameController* gc = GameController::Instance;
    std::string reason;
    const std::optional<ChallengeDay> day = GameController::ResolveDayCode(c.text, nullptr, &reason);
    if (!day) {
        m_error = "code " + c.text + ": " + reason;
        return false;
    }
    if (!gc) {
        m_error = "code " + c.text + ": the game has no run controller";
        return false;
    }
    CloseLastRunScreens();
    Game* g = static_cast<Game*>(gc->StartChallenge(*day));
    if (!g) {
        m_error = "code " + c.text + ": the board could not be made";
        return false;
    }
    return WaitUntilDayOpen(g, "code " + c.text);
}

bool ScriptRunner::TypeText(const DriverCommand& c) {
    const eng::Platform* p = m_world.GetPlatform();
    if (!p || !p->TextInputActive() || !m_inject.text) {
        m_error = "type: no text input has the keyboard (press one first)";
        return false;
    }
    m_inject.text({eng::TextEvent::Kind::Commit, c.text, 0});
    RunFrames(1);
    return true;
}
