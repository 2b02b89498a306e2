/*
 * Shows the current day's code and copies it to the clipboard, with a mark shown for a while
 * afterwards. Refresh keeps the code and hides the content when there is none; OnCopy works from
 * the kept code.
 */
#include "game/screens/DayCodeRow.h"

#include "engine/core/Log.h"
#include "engine/platform/Platform.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "engine/ui/Label.h"
#include "game/board/Game.h"
#include "game/common/SoundManager.h"
#include "game/common/TimerManager.h"
#include "game/run/GameController.h"

void DayCodeRow::Refresh() {
    const GameController* gc = GameController::Instance;
    const Game* g = gc ? gc->CurrentGame() : nullptr;
    m_code = g ? g->CurDayCode().value_or(std::string()) : std::string();
    if (eng::Label* l = TextCode.Get()) l->Text = m_code;
    if (eng::Node* n = Content.Get()) n->SetActive(!m_code.empty());
    if (eng::Node* n = ObjCopied.Get()) n->SetActive(false);
}

void DayCodeRow::OnCopy() {
    if (m_code.empty()) return;
    SoundManager::PlaySound(SoundManager::SoundType::Btn, 1.0f);
    eng::Platform* p = GetWorld().GetPlatform();
    if (!p || !p->CopyToClipboard(m_code)) {
        eng::Log::Error("DayCodeRow OnCopy error:the clipboard took no text");
        return;
    }
    eng::Log::Info("DayCodeRow OnCopy:" + m_code);
    eng::Node* mark = ObjCopied.Get();
    if (!mark) return;
    mark->SetActive(true);
    // Each copy takes a new number, and a timer hides the mark only if its number is still the
    // latest. A second tap thus keeps the mark up for its own full time.
    const int copy = ++m_copies;
    // The row may be gone when the timer fires, hence a handle instead of a bare this.
    TimerManager::SetTimeout(COPIED_SECONDS, [self = eng::Handle<DayCodeRow>(this), copy] {
        DayCodeRow* row = self.Get();
        if (!row || row->m_copies != copy) return;
        if (eng::Node* n = row->ObjCopied.Get()) n->SetActive(false);
    });
}
