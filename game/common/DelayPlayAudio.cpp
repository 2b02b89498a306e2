#include "game/common/DelayPlayAudio.h"

#include "engine/audio/AudioSource.h"
#include "engine/scene/Node.h"

void DelayPlayAudio::OnEnable() {
    // Hiding already stops the routine; this also covers a showing that did not hide first.
    StopAllRoutines();
    StartRoutine(DelayPlay());
}

eng::Routine DelayPlayAudio::DelayPlay() {
    co_await eng::WaitSeconds(delay);
    if (auto* src = GetNode().Get<eng::AudioSource>()) src->Play();
}
