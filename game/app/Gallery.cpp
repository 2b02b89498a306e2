/*
 * Drives a demo page from two sides: Update advances the typing and steers live particles each
 * frame, while the named operations answer the page's widgets. A contact listener on the target
 * collider feeds the counter, which closes the loop from Burst through the homing to the label.
 * Widgets are held as handles and checked before use, so a page lacking one loses just that part.
 */
#include "game/app/Gallery.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/content/Templates.h"
#include "engine/core/Log.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "game/common/AssetPackManager.h"
#include "game/common/SoundManager.h"

void Gallery::Fields(eng::FieldTable<Gallery>& f) {
    f("TextTyped", &Gallery::TextTyped)("TypeSpeed", &Gallery::TypeSpeed)("TextName", &Gallery::TextName);
    f("TextSound", &Gallery::TextSound)("Emitter", &Gallery::Emitter)("ContactTarget", &Gallery::ContactTarget);
    f("TextContacts", &Gallery::TextContacts)("Homing", &Gallery::Homing);
    // Ops are reached by these strings, so renaming one breaks whatever content names it.
    f.Op("PlaySound", &Gallery::PlaySound);
    f.Op("SetSoundOn", &Gallery::SetSoundOn);
    f.Op("OnNameChanged", &Gallery::OnNameChanged);
    f.Op("Burst", &Gallery::Burst);
}

void RegisterGalleryComponents() { eng::Registry::Register<Gallery>("Gallery"); }

eng::Node* Gallery::Show(eng::Node& parent) {
    if (!AssetPackManager::Instance) {
        eng::Log::Error("Gallery Show error: no AssetPackManager");
        return nullptr;
    }
    auto t = AssetPackManager::Instance->GetAsset<eng::Template>("ui", "Gallery", ".tmpl");
    return t ? eng::Templates::Instantiate(*t, &parent) : nullptr;
}

void Gallery::Start() {
    if (eng::Collider2D* c = ContactTarget.Get()) {
        // Remembers which collider got the listener, so OnDestroy removes it from that one even if
        // ContactTarget has been changed since.
        m_listened = ContactTarget;
        // Captures a handle instead of `this`, so a contact arriving after the gallery is gone
        // does nothing.
        m_listener = c->AddContactListener([h = eng::Handle<Gallery>(this)](const eng::ParticleContact&) {
            if (Gallery* g = h.Get()) g->OnContact();
        });
    }
    // Shows a count of 0 before the first contact.
    RefreshContacts();
}

void Gallery::OnDestroy() {
    if (eng::Collider2D* c = m_listened.Get()) c->RemoveContactListener(m_listener);
}

void Gallery::Update() {
    const float dt = GetWorld().GetTime().deltaTime;
    if (eng::Label* l = TextTyped.Get()) {
        const int total = l->CharacterCount();
        // While the pause runs, m_typed stays at the full length and the text remains whole. At 24
        // characters a second, 48 characters take 2 seconds, then hold for 1.5.
        if (m_pause > 0) {
            m_pause -= dt;
            if (m_pause <= 0) m_typed = 0;
        } else {
            m_typed += TypeSpeed * dt;
            if (m_typed >= float(total)) {
                m_typed = float(total);
                m_pause = 1.5f;  // hold the whole text a moment, then type it again
            }
        }
        l->MaxVisibleCharacters = int(m_typed);
    }
    // Particles turn towards the counting label, so the burst flies into it.
    eng::ParticleEmitter* e = Emitter.Get();
    eng::Collider2D* target = ContactTarget.Get();
    // Leaves Update altogether, so per-frame work added below would be skipped whenever no
    // particle is alive.
    if (!e || !target || e->ParticleCount() == 0) return;
    const eng::Vec3 goal = target->GetNode().WorldPosition();
    const int n = e->GetParticles(m_live);
    // Share of the turn made this frame: Homing 6 at 1/60 s gives 0.1. The cap at 1 keeps a long
    // frame from overshooting the wanted velocity.
    const float k = std::min(1.f, Homing * dt);
    for (int i = 0; i < n; ++i) {
        eng::Particle& p = m_live[size_t(i)];
        const eng::Vec3 to = goal - p.position;
        const float d = to.Length();
        // A particle already on the goal has no direction, and the division by d below would blow
        // up.
        if (d < 1e-3f) continue;
        // The floor of 400 keeps slow particles moving towards the label; faster ones aim to keep
        // their speed.
        const float speed = std::max(p.velocity.Length(), 400.f);
        const eng::Vec3 want = to * (speed / d);
        p.velocity = p.velocity + (want - p.velocity) * k;
    }
    // The loop changed the copies in m_live, so they must be written back to take effect.
    e->SetParticles(m_live.data(), n);
}

// Matches the exact name against each sound type; an unknown one is logged and leaves the label as
// it was.
void Gallery::PlaySound(std::string_view soundType) {
    for (int i = 0; i < SoundManager::SOUND_TYPE_COUNT; ++i) {
        const auto type = SoundManager::SoundType(i);
        if (SoundManager::SoundTypeName(type) != soundType) continue;
        SoundManager::PlaySound(type, 1.0f);
        if (eng::Label* l = TextSound.Get()) l->Text = "Sound: " + std::string(soundType);
        return;
    }
    eng::Log::Error("Gallery PlaySound error: no sound " + std::string(soundType));
}

void Gallery::SetSoundOn(std::string_view on) {
    // Any other text, an empty one included, switches both effects and music off.
    const bool b = on == "True" || on == "true" || on == "1";
    SoundManager::SetSoundEnabled(b);
    SoundManager::SetBgmEnabled(b);
    if (eng::Label* l = TextSound.Get()) l->Text = b ? "Sound on" : "Sound off";
}

void Gallery::OnNameChanged(std::string_view name) {
    if (eng::Label* l = TextName.Get()) l->Text = name.empty() ? std::string("Hello!  你好！") : "Hello, " + std::string(name) + "!";
}

void Gallery::Burst() {
    if (eng::ParticleEmitter* e = Emitter.Get()) e->Play();
}

void Gallery::OnContact() {
    ++m_contacts;
    RefreshContacts();
}

void Gallery::RefreshContacts() {
    if (eng::Label* l = TextContacts.Get()) l->Text = "Contacts: " + std::to_string(m_contacts);
}
