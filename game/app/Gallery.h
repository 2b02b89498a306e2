#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/Collider2D.h"
#include "engine/render/ParticleEmitter.h"
#include "engine/scene/Component.h"
#include "engine/scene/Reflection.h"
#include "engine/ui/Label.h"

namespace eng {
class Node;
class World;
}  // namespace eng

// The behaviour of the widget gallery (template "ui:Gallery"): types out its rich-text label,
// plays the sounds its buttons name, switches sound on and off, greets the name typed in, and
// sends particle bursts flying into a label that counts the particles that reach it.
// Usage: Gallery::Show(root);  // instantiates ui:Gallery from the content packages
class Gallery : public eng::Component {
public:
    eng::Handle<eng::Label> TextTyped;        // revealed character by character, then again
    float TypeSpeed = 24;                     // characters per second
    eng::Handle<eng::Label> TextName;         // "Hello, <name>!"
    eng::Handle<eng::Label> TextSound;        // the last sound played
    eng::Handle<eng::ParticleEmitter> Emitter;
    eng::Handle<eng::Collider2D> ContactTarget;  // the counting label's collider
    eng::Handle<eng::Label> TextContacts;
    float Homing = 6;  // how fast particles turn towards the target, per second

    std::string_view TypeName() const override { return "Gallery"; }
    static void Fields(eng::FieldTable<Gallery>& f);

    void PlaySound(std::string_view soundType);  // a SoundManager::SoundType name, e.g. "Btn"
    void SetSoundOn(std::string_view on);        // "True" / "False", as a switch sends it
    void OnNameChanged(std::string_view name);
    void Burst();
    int Contacts() const { return m_contacts; }

    // Makes the gallery from the "ui" package under parent; null (logged) when it is missing.
    static eng::Node* Show(eng::Node& parent);

protected:
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void OnContact();
    void RefreshContacts();
    float m_typed = 0;
    float m_pause = 0;
    int m_contacts = 0;
    int m_listener = 0;
    eng::Handle<eng::Collider2D> m_listened;
    std::vector<eng::Particle> m_live;  // reused each frame
};

// Registers Gallery by name.
void RegisterGalleryComponents();
