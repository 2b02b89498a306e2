/*
 * Runs one advert as a countdown that ends in a single callback. Begin stores the callback, and
 * m_done doubles as the running flag: while it is empty, Update and OnClose do nothing. Both the
 * timer and the close control finish through End, while Refresh redraws the button and texts from
 * the time left.
 */
#include "game/online/HouseAdvertCard.h"

#include <cmath>

#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "game/data/DataManager.h"

void HouseAdvertCard::Begin(bool rewarded, float length, float skippableAfter, std::function<void(Result)> done) {
    m_rewarded = rewarded;
    m_length = length;
    m_skippableAfter = rewarded ? 0 : skippableAfter;
    m_left = length;
    m_shownSeconds = -1;
    m_done = std::move(done);
    m_warned = false;
    // The slides take turns; the game's random draws stay untouched by adverts.
    static int next = 0;
    // The counter is shared by all cards: with 3 pictures successive adverts show 0, 1, 2, 0.
    m_pick = Pictures.empty() ? 0 : next++ % int(Pictures.size());
    if (eng::Picture* p = ImgPicture.Get(); p && !Pictures.empty()) p->Sprite = Pictures[size_t(m_pick)];
    RefreshLanguage();
}

void HouseAdvertCard::RefreshLanguage() {
    if (eng::Label* l = TextLine.Get(); l && !Lines.empty()) l->Text = DataManager::GetText(Lines[size_t(m_pick) % Lines.size()]);
    // No countdown shows -1, so Refresh cannot take its early return and rewrites the texts even
    // within the same second.
    m_shownSeconds = -1;
    Refresh();
}

// With length 5 and a skip after 3, this turns true once 2 seconds are left. Begin sets the
// threshold to 0 for rewarded adverts, which makes them closable at once.
bool HouseAdvertCard::Closable() const { return m_length - m_left >= m_skippableAfter; }

void HouseAdvertCard::OnClose() {
    if (!m_done || !Closable()) return;
    // A rewarded video closed early pays nothing: the first press says so and the video goes on.
    if (m_rewarded && m_left > 0 && !m_warned) {
        m_warned = true;
        RefreshLanguage();
        return;
    }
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
    // Rounded up, so 4.2 seconds left reads 5 and 0 is not shown while time remains.
    const int seconds = int(std::ceil(m_left));
    const bool closable = Closable();
    // Done before the early return so the button follows Closable every frame, while the texts
    // change only with the whole second.
    if (eng::Button* b = BtnClose.Get()) {
        b->GetNode().SetActive(closable);
        b->SetInteractable(closable);
    }
    if (seconds == m_shownSeconds) return;
    m_shownSeconds = seconds;
    const std::string n = std::to_string(seconds);
    std::string count;
    if (m_rewarded)
        count = DataManager::GetText("AdvertRewardIn", {n});
    else if (!closable)
        count = DataManager::GetText("AdvertSkipIn", {std::to_string(int(std::ceil(m_skippableAfter - (m_length - m_left))))});
    else
        count = DataManager::GetText("AdvertEndsIn", {n});
    if (m_warned) count = DataManager::GetText("AdvertCloseEarly") + "\n" + count;
    if (eng::Label* l = TextCountdown.Get()) l->Text = count;
    if (eng::Label* l = TextClose.Get())
        l->Text = DataManager::GetText(m_rewarded ? (m_warned ? "AdvertCloseAnyway" : "AdvertClose") : "AdvertSkip");
}

void HouseAdvertCard::End(Result r) {
    // The callback is moved out and m_done cleared before the call, so a callback that calls Begin
    // on this card keeps its new one, and a repeated End reports nothing.
    auto done = std::move(m_done);
    m_done = nullptr;
    if (done) done(r);
}
