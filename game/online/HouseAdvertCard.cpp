/*
 * Counts an advert down on unscaled time and reports its outcome once through a callback. Begin
 * stores the callback, Update lowers m_left and redraws, and both the time running out and OnClose
 * go through End. A non-empty m_done marks a running advert; without it Update and OnClose do
 * nothing.
 */
#include "game/online/HouseAdvertCard.h"

#include <cmath>

#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "game/data/DataManager.h"

namespace {
bool English() { return DataManager::GetLanguage() == DataManager::Language::English; }
}  // namespace

void HouseAdvertCard::Begin(bool rewarded, float length, float skippableAfter, std::function<void(Result)> done) {
    m_rewarded = rewarded;
    m_length = length;
    m_skippableAfter = rewarded ? 0 : skippableAfter;
    m_left = length;
    // The countdown does not reach -1, so the first Refresh writes the texts.
    m_shownSeconds = -1;
    m_done = std::move(done);
    const std::vector<std::string>& lines = English() ? LinesEn : LinesCn;
    // The slides take turns; the game's random draws stay untouched by adverts.
    static int next = 0;
    const int pick = Pictures.empty() ? 0 : next++ % int(Pictures.size());
    if (eng::Picture* p = ImgPicture.Get(); p && !Pictures.empty()) p->Sprite = Pictures[size_t(pick)];
    if (eng::Label* l = TextLine.Get(); l && !lines.empty()) l->Text = lines[size_t(pick) % lines.size()];
    Refresh();
}

// With length 5 and a skip after 3, this turns true when m_left falls to 2; a rewarded advert has
// threshold 0 and passes from the start.
bool HouseAdvertCard::Closable() const { return m_length - m_left >= m_skippableAfter; }

void HouseAdvertCard::OnClose() {
    if (!m_done || !Closable()) return;
    // Closing before the end never counts as watched.
    End(m_left > 0 ? Result::Skipped : Result::Finished);
}

void HouseAdvertCard::Update() {
    if (!m_done) return;
    m_left -= GetWorld().GetTime().unscaledDeltaTime;
    if (m_left <= 0) {
        m_left = 0;
        End(Result::Finished);
        return;
    }
    Refresh();
}

void HouseAdvertCard::Refresh() {
    const int seconds = int(std::ceil(m_left));
    const bool closable = Closable();
    if (eng::Button* b = BtnClose.Get()) {
        b->GetNode().SetActive(closable);
        b->SetInteractable(closable);
    }
    // Texts are rebuilt when the rounded-up second changes; the button above is set on every call.
    if (seconds == m_shownSeconds) return;
    m_shownSeconds = seconds;
    const bool en = English();
    const std::string n = std::to_string(seconds);
    std::string count;
    if (m_rewarded)
        count = en ? "Reward in " + n + " s" : n + " 秒后获得奖励";
    else if (!closable) {
        const std::string k = std::to_string(int(std::ceil(m_skippableAfter - (m_length - m_left))));
        count = en ? "Skip in " + k + " s" : k + " 秒后可跳过";
    }
    else
        count = en ? "Ends in " + n + " s" : n + " 秒后结束";
    if (eng::Label* l = TextCountdown.Get()) l->Text = count;
    if (eng::Label* l = TextClose.Get()) l->Text = m_rewarded ? (en ? "Close" : "关闭") : (en ? "Skip" : "跳过");
}

void HouseAdvertCard::End(Result r) {
    // Emptied before the call, so a nested or later End reports nothing, and no member is touched
    // after a callback that may destroy this card.
    auto done = std::move(m_done);
    m_done = nullptr;
    if (done) done(r);
}
