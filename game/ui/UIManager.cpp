/*
 * Turns a kind of screen into a live, opened screen in steps: the kind finds its template in
 * dicPreloadUis, the template is instantiated under a layer root, the copy is registered in dicUI,
 * and then its Open runs. Awake must run first, since it sets Instance, registers screens already
 * in the layers and reads the templates; the operations by kind act through Instance. dicUI holds
 * handles, not ownership, so a key may outlive its screen, and lookups test the handle as well as
 * the key. Closing keeps a screen registered, while DestroyUI drops it from the registry.
 */
#include "game/ui/UIManager.h"

#include <algorithm>

#include "engine/audio/AudioSource.h"
#include "engine/content/Template.h"
#include "engine/content/Templates.h"
#include "engine/core/Log.h"
#include "engine/render/Canvas.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "game/common/AssetPackManager.h"
#include "game/ui/UIPopupBase.h"
#include "game/ui/UIType.h"

UIManager* UIManager::Instance = nullptr;

namespace {
// Falls back to the number so that a log line still identifies a value outside the table, such as
// "40" for UIType(40).
std::string Name(UIType t) {
    const std::string_view n = UITypeName(t);
    return n.empty() ? std::to_string(int(t)) : std::string(n);
}
std::string Name(CanvasType c) {
    const std::string_view n = CanvasTypeName(c);
    return n.empty() ? std::to_string(int(c)) : std::string(n);
}

// The kind written on a screen component of a template node, or None when it has none.
bool ScreenTypeOf(const eng::TemplateComponent& c, UIType& out) {
    if (!c.type || !c.type->make) return false;
    // A throwaway component is built to question its class: the cast tells whether it is a screen,
    // and its fresh type field holds the class default.
    const std::unique_ptr<eng::Component> probe = c.type->make();
    auto* ui = dynamic_cast<UIBase*>(probe.get());
    if (!ui) return false;
    out = ui->type;  // the class's own default, unless the template writes it
    // A value that is not an int is ignored and the class default stands. If the field occurs
    // twice, the last one wins.
    for (const eng::TemplateField& f : c.fields)
        if (f.field && f.field->name == "type" && !f.values.empty())
            if (const int* v = std::get_if<int>(&f.values[0])) out = UIType(*v);
    return true;
}

// Searches from the outside in: the node's own components, then the overrides of an instance, then
// the root of the template it refers to. The first screen found decides. The depth cap ends the
// recursion when templates refer to each other in a circle.
UIType NodeScreenType(const eng::TemplateNode& n, std::string_view tag, int depth) {
    UIType t = UIType::None;
    for (const eng::TemplateComponent& c : n.components)
        if (ScreenTypeOf(c, t)) return t;
    if (n.kind != eng::TemplateNode::Kind::Instance || depth >= eng::Templates::kMaxInstanceDepth) return UIType::None;
    // Just the overrides aimed at the instance's root count, because a screen deeper inside does
    // not give the template its kind.
    for (const eng::TemplateComponent& c : n.sets)
        if ((c.target == "." || c.target.empty()) && ScreenTypeOf(c, t)) return t;
    const auto& resolve = eng::Templates::GetResolver();
    if (!resolve) return UIType::None;
    const eng::AssetRef ref = eng::AssetRef::Parse(n.templateRef);
    // A reference without a tag is looked up under the tag of the template it is written in, so
    // each recursion passes on the inner template's own tag.
    const auto inner = resolve(ref.tag.empty() ? tag : std::string_view(ref.tag), ref.name);
    return inner && inner->Root() ? NodeScreenType(*inner->Root(), inner->Tag(), depth + 1) : UIType::None;
}


bool TemplateAllowsMultiple(const eng::Template& t) {
    const eng::TemplateNode* root = t.Root();
    if (!root) return false;
    for (const eng::TemplateComponent& c : root->components) {
        if (!c.type || !c.type->make) continue;
        const std::unique_ptr<eng::Component> probe = c.type->make();
        const auto* ui = dynamic_cast<const UIBase*>(probe.get());
        if (!ui) continue;
        // As with the kind, the class default holds unless the template writes a bool of its own.
        bool multiple = ui->allowMultiple;
        for (const eng::TemplateField& f : c.fields)
            if (f.field && f.field->name == "allowMultiple" && !f.values.empty())
                if (const bool* b = std::get_if<bool>(&f.values[0])) multiple = *b;
        return multiple;
    }
    return false;
}
}  // namespace

UIType UIManager::TemplateType(const eng::Template& t) {
    return t.Root() ? NodeScreenType(*t.Root(), t.Tag(), 0) : UIType::None;
}

bool UIManager::IsPopup(const UIBase* ui) { return dynamic_cast<const UIPopupBase*>(ui) != nullptr; }

void UIManager::Awake() {
    if (GetNode().Parent() == &GetWorld().SceneRoot()) GetNode().DontDestroyOnLoad();
    // Must come before the loop below: AddUI works on Instance and would silently drop each screen
    // while it is null.
    Instance = this;
    dicUI.clear();
    for (const eng::Handle<eng::Node>& layer : canvases) {
        eng::Node* root = layer.Get();
        if (!root) continue;
        std::vector<UIBase*> found;
        root->GetAllInChildren<UIBase>(found, true);
        for (UIBase* ui : found) AddUI(ui);
    }
    eng::Log::Info("ui count: " + std::to_string(dicUI.size()));

    dicPreloadUis.clear();
    for (const auto& t : preloadUis) {
        if (!t) continue;
        const UIType type = TemplateType(*t);
        if (type == UIType::None) {
            eng::Log::Error("UIManager Start error:" + t->Name() + " has no screen");
            continue;
        }
        // emplace leaves the earlier template in place when the kind is taken, and reports that
        // through second.
        if (!dicPreloadUis.emplace(type, t).second) {
            // Two templates of one kind given with the application: the rest of the start-up stops.
            eng::Log::Error("UIManager Start error:duplicate template of " + Name(type));
            return;
        }
    }
    for (const std::string& name : preloadUisInPackage) {
        // Without an asset pack manager each name ends in the error below and is skipped; the
        // start-up goes on.
        std::shared_ptr<const eng::Template> t =
            AssetPackManager::Instance ? AssetPackManager::Instance->GetAsset<eng::Template>("ui", name, ".tmpl") : nullptr;
        if (!t) {
            eng::Log::Error("UIManager Start error:no template ui:" + name);
            continue;
        }
        const UIType type = TemplateType(*t);
        if (type == UIType::None) {
            eng::Log::Error("UIManager Start error:" + t->Name() + " has no screen");
            continue;
        }
        // Templates given with the application were stored first, so they also win over a package
        // template of the same kind, without an error line.
        dicPreloadUis.emplace(type, t);  // the first of a kind wins
    }
    eng::Log::Info("dicPreloadUis count: " + std::to_string(dicPreloadUis.size()));
}

void UIManager::OnDestroy() {
    // A newer manager may have taken over Instance already; destroying the older one must not
    // clear it.
    if (Instance == this) Instance = nullptr;
}

// A live screen of the kind is reused where it stands, so cType matters only when a new one is
// made. A dead handle in dicUI counts as no screen and leads on to the template.
UIBase* UIManager::OpenUI(UIType type, CanvasType cType, const std::any& parameterOpen, int siblingIndex) {
    UIManager* m = Instance;
    if (m) {
        auto it = m->dicUI.find(type);
        if (it != m->dicUI.end())
            if (UIBase* ui = it->second.Get()) return OpenUI(ui, parameterOpen, siblingIndex);
        auto t = m->dicPreloadUis.find(type);
        if (t != m->dicPreloadUis.end() && t->second)
            if (UIBase* ui = CreateUI(*t->second, cType)) return OpenUI(ui, parameterOpen, siblingIndex);
    }
    eng::Log::Error("UIManager OpenUI error:" + Name(type));
    return nullptr;
}

UIBase* UIManager::OpenUI(UIBase* ui, const std::any& parameterOpen, int siblingIndex) {
    if (!ui) return nullptr;
    // Closing the popups runs hooks that may destroy this very screen, so it is held by handle and
    // looked up again before Open and for the result. The caller can get null even for a valid
    // argument.
    const eng::Handle<UIBase> h(ui);
    if (IsPopup(ui)) CloseAllPopupUI();
    if (UIBase* live = h.Get()) live->Open(parameterOpen, siblingIndex);
    return h.Get();
}

UIBase* UIManager::CreateUI(const eng::Template& obj, CanvasType cType) {
    UIManager* m = Instance;
    if (!m) return nullptr;
    // Default is 999 and would fail the range check below, so it becomes Canvas, index 0.
    if (cType == CanvasType::Default) cType = CanvasType::Canvas;
    const int index = int(cType);
    // With two layer roots, CanvasTop (2) fails 2 < 2 and gives null, as does a root that has been
    // destroyed.
    eng::Node* layer = index >= 0 && size_t(index) < m->canvases.size() ? m->canvases[size_t(index)].Get() : nullptr;
    if (!layer) {
        eng::Log::Error("UIManager CreateUI error:Instance.canvases.Length <=" + Name(cType));
        return nullptr;
    }
    eng::Node* n = eng::Templates::Instantiate(obj, layer);
    UIBase* ui = n ? n->Get<UIBase>() : nullptr;
    if (!ui) {
        eng::Log::Error("UIManager CreateUI error:" + obj.Name() + " makes no screen");
        // Removed at once, so a template without a screen on its root leaves no stray node in the
        // layer.
        if (n) n->DestroyImmediate();
        return nullptr;
    }
    const auto before = m->dicUI.find(ui->type);
    // Worked out before AddUI, because afterwards the entry is live whether the new screen was
    // accepted or not.
    const bool taken = before != m->dicUI.end() && before->second.Get();
    AddUI(ui);
    // A copy that allows several is kept even when unregistered. Lookups by kind still reach the
    // earlier screen, so the caller needs the returned pointer.
    if (taken && !ui->allowMultiple) {
        // The registry refused it: a second live screen of a kind would never be found again.
        n->DestroyImmediate();
        return nullptr;
    }
    return ui;
}

// Needs a template even when a screen of the kind is already live. If that live screen is
// returned, it stays on its present layer and cType is not used.
UIBase* UIManager::CreateUI(UIType type, CanvasType cType) {
    UIManager* m = Instance;
    std::shared_ptr<const eng::Template> t;
    if (m)
        if (auto it = m->dicPreloadUis.find(type); it != m->dicPreloadUis.end()) t = it->second;
    if (!t) {
        eng::Log::Error("UIManager CreateUI error:" + Name(type) + " can not find in preloadUis");
        return nullptr;
    }
    // A kind that may exist several times always gets a new copy.
    if (!TemplateAllowsMultiple(*t))
        if (auto it = m->dicUI.find(type); it != m->dicUI.end() && it->second.Get()) return GetUI(type);
    return CreateUI(*t, cType);
}

void UIManager::AddUI(UIBase* ui) {
    UIManager* m = Instance;
    if (!m || !ui) return;
    auto it = m->dicUI.find(ui->type);
    // The first live screen keeps the kind; an entry whose screen has died is overwritten below.
    if (it != m->dicUI.end() && it->second.Get()) {
        eng::Log::Error("UIManager AddUI error:" + Name(ui->type) + " is registered already");
        return;
    }
    m->dicUI[ui->type] = eng::Handle<UIBase>(ui);
}

// Logs when there is no live screen; IsOpen is the quiet way to ask.
UIBase* UIManager::GetUI(UIType type) {
    if (UIManager* m = Instance)
        if (auto it = m->dicUI.find(type); it != m->dicUI.end())
            if (UIBase* ui = it->second.Get()) return ui;
    eng::Log::Error("UIManager GetUI error:" + Name(type));
    return nullptr;
}

std::shared_ptr<const eng::Template> UIManager::GetUISource(UIType type) {
    if (UIManager* m = Instance)
        if (auto it = m->dicPreloadUis.find(type); it != m->dicPreloadUis.end() && it->second) return it->second;
    eng::Log::Error("UIManager GetUISource error:" + Name(type));
    return nullptr;
}

bool UIManager::IsOpen(UIType type) {
    if (UIManager* m = Instance)
        if (auto it = m->dicUI.find(type); it != m->dicUI.end())
            if (UIBase* ui = it->second.Get()) return ui->IsOpen();
    return false;
}

void UIManager::CloseUI(UIType type) {
    if (UIManager* m = Instance)
        if (auto it = m->dicUI.find(type); it != m->dicUI.end())
            if (UIBase* ui = it->second.Get()) {
                // The iterator is not touched after this call, since hooks run by Close may erase
                // its entry.
                ui->Close();
                return;
            }
    eng::Log::Error("UIManager CloseUI error:" + Name(type));
}

void UIManager::CloseUI(UIBase* ui) {
    if (ui) ui->Close();
}

void UIManager::CloseAllPopupUI() {
    UIManager* m = Instance;
    if (!m) return;
    // Closing may run hooks that change the registry: close from a copy.
    std::vector<eng::Handle<UIBase>> popups;
    // IsPopup gives false for null, which skips dead handles. Popups that are not open are
    // collected too, so their Close has to tolerate that.
    for (auto& [type, h] : m->dicUI)
        if (IsPopup(h.Get())) popups.push_back(h);
    // Each handle is read again here, as closing one popup may have destroyed another.
    for (auto& h : popups)
        if (UIBase* ui = h.Get()) ui->Close();
}

bool UIManager::HasPopupUIOpen() { return OpenPopup() != nullptr; }

UIBase* UIManager::OpenPopup() {
    if (UIManager* m = Instance)
        for (auto& [type, h] : m->dicUI)
            if (UIBase* ui = h.Get(); ui && IsPopup(ui) && ui->IsOpen()) return ui;
    return nullptr;
}

void UIManager::DestroyUI(UIType type) {
    UIManager* m = Instance;
    if (!m) return;
    auto it = m->dicUI.find(type);
    if (it == m->dicUI.end()) return;
    const eng::Handle<UIBase> h = it->second;
    // Unregistered before Close, so a hook that opens the same kind gets a new screen instead of
    // the one about to go.
    m->dicUI.erase(it);
    if (UIBase* ui = h.Get()) {
        ui->Close();
        if (UIBase* still = h.Get()) still->GetNode().Destroy();
    }
}

void UIManager::RemoveUI(UIBase* ui) {
    UIManager* m = Instance;
    // Screens that allow several leave the entry alone; once the registered one dies, its handle
    // reads null and AddUI can replace it.
    if (!m || !ui || ui->allowMultiple) return;
    // Only the screen itself: a newer copy made after DestroyUI stays registered while the old
    // one's destruction waits for the end of the frame.
    auto it = m->dicUI.find(ui->type);
    if (it != m->dicUI.end() && (it->second.Get() == ui || !it->second.Get())) m->dicUI.erase(it);
}

void UIManager::PlayPopupSound() {
    if (UIManager* m = Instance)
        if (eng::AudioSource* s = m->popupSound.Get()) s->Play();
}

// The pointers are plain and own nothing: use them at once, and do not keep them past anything
// that may destroy a screen.
std::vector<UIBase*> UIManager::OpenScreens() {
    std::vector<UIBase*> out;
    if (UIManager* m = Instance)
        for (auto& [type, h] : m->dicUI)
            if (UIBase* ui = h.Get(); ui && ui->IsOpen()) out.push_back(ui);
    return out;
}

// Maps layers as CreateUI does, but returns null without an error line.
eng::Node* UIManager::Layer(CanvasType cType) {
    if (cType == CanvasType::Default) cType = CanvasType::Canvas;
    UIManager* m = Instance;
    const int i = int(cType);
    return m && i >= 0 && size_t(i) < m->canvases.size() ? m->canvases[size_t(i)].Get() : nullptr;
}

UIManager& UIManager::Create(eng::World& world, std::vector<std::string> packageUis,
                             std::vector<std::shared_ptr<const eng::Template>> appUis) {
    // Holds back Awake until the scope ends, so the layers and template lists assigned below are
    // in place when it reads them.
    eng::World::ConstructionScope scope(world);
    eng::Node* n = world.PersistentRoot().AddChild("UIManager");
    eng::Node* main = n->AddChild("Canvas");
    eng::Node* bg = n->AddChild("CanvasBg");
    eng::Node* top = n->AddChild("CanvasTop");
    bg->SetSiblingIndex(0);
    auto& bgLayer = bg->Add<eng::Canvas>();
    bgLayer.SortingOrder = BG_SORTING_ORDER;
    bgLayer.RenderMode = eng::Canvas::Mode::World;
    auto& topLayer = top->Add<eng::Canvas>();
    topLayer.SortingOrder = TOP_SORTING_ORDER;
    topLayer.RenderMode = eng::Canvas::Mode::World;
    auto& sound = n->AddChild("PopupSound")->Add<eng::AudioSource>();
    sound.Clip = {"sound", "Popup"};
    // The sound is heard only when PlayPopupSound asks for it.
    sound.PlayOnShow = false;
    auto& m = n->Add<UIManager>();
    // The order must follow the CanvasType values 0, 1, 2, not the sibling order, in which the
    // background comes first.
    m.canvases = {main->Self(), bg->Self(), top->Self()};
    m.preloadUisInPackage = std::move(packageUis);
    m.preloadUis = std::move(appUis);
    m.popupSound = eng::Handle<eng::AudioSource>(&sound);
    return m;
}
