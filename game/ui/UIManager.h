#pragma once
// Owns every screen and popup: knows the templates screens are made from, makes a screen the
// first time its kind is opened, places it on one of the layers (CanvasType), keeps one live
// screen per kind, opens, closes and destroys screens by kind, and keeps at most one popup open.
// One object for the whole process (it survives scene changes); the operations are class-wide
// and act on Instance. Failures are error lines ("UIManager OpenUI error:UIRank") and give none.
//
//   UIManager::Create(world, {"UILevelResult", "UIContinue"});   // layers, popup sound, templates
//   UIManager::OpenUI(UIType::UILevelResult, CanvasType::CanvasTop, data, -1);
//   UIManager::DestroyUI(UIType::UILevelResult);
#include <any>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/scene/Component.h"
#include "engine/scene/Node.h"
#include "engine/scene/Object.h"
#include "engine/scene/Reflection.h"
#include "game/ui/UIBase.h"

namespace eng {
class Template;
class World;
}  // namespace eng

class UIManager : public eng::Component {
public:
    static UIManager* Instance;

    // Set before the manager starts (in its construction scope).
    std::vector<std::string> preloadUisInPackage;                   // template names in the package "ui"
    std::vector<std::shared_ptr<const eng::Template>> preloadUis;   // templates given with the application
    std::vector<eng::Handle<eng::Node>> canvases;                   // layer roots, indexed by CanvasType
    eng::Handle<eng::AudioSource> popupSound;                       // the manager's own channel

    // Every template screens can be made from (one per kind) and the live screens (one per kind).
    std::map<UIType, std::shared_ptr<const eng::Template>> dicPreloadUis;
    std::map<UIType, eng::Handle<UIBase>> dicUI;

    // Opens the registered screen of that kind, or makes one from its template on layer cType.
    static UIBase* OpenUI(UIType type, CanvasType cType, const std::any& parameterOpen = {}, int siblingIndex = -1);
    // Opens a live screen; a popup first closes every registered popup (itself included).
    static UIBase* OpenUI(UIBase* ui, const std::any& parameterOpen, int siblingIndex);
    // A registered copy of the template as the last child of the layer root; not opened.
    static UIBase* CreateUI(const eng::Template& obj, CanvasType cType);
    static UIBase* CreateUI(UIType type, CanvasType cType);
    static void AddUI(UIBase* ui);
    static UIBase* GetUI(UIType type);
    static std::shared_ptr<const eng::Template> GetUISource(UIType type);
    static bool IsOpen(UIType type);
    static void CloseUI(UIType type);
    static void CloseUI(UIBase* ui);
    static void CloseAllPopupUI();
    static bool HasPopupUIOpen();
    static void DestroyUI(UIType type);
    static void RemoveUI(UIBase* ui);
    static void PlayPopupSound();

    // The registered screens that are open, in kind order (the scripted driver's dump).
    static std::vector<UIBase*> OpenScreens();
    // The open popup, or null.
    static UIBase* OpenPopup();
    // The layer root of a layer (Default is Canvas), or null.
    static eng::Node* Layer(CanvasType cType);
    // The kind of screen a template makes (its root's UIBase), or None.
    static UIType TemplateType(const eng::Template& t);

    // The manager made in code under the persistent root: "UIManager" with the layer roots
    // "Canvas" (no drawing layer of its own, like the boards), "CanvasBg" (drawn first) and
    // "CanvasTop" (drawn above everything), the popup sound "sound:Popup", and the templates of
    // the package "ui" named in packageUis. Starts at once.
    static UIManager& Create(eng::World& world, std::vector<std::string> packageUis,
                             std::vector<std::shared_ptr<const eng::Template>> appUis = {});
    static constexpr int TOP_SORTING_ORDER = 100;
    static constexpr int BG_SORTING_ORDER = -100;

    std::string_view TypeName() const override { return "UIManager"; }
    static void Fields(eng::FieldTable<UIManager>& f) {
        f("preloadUisInPackage", &UIManager::preloadUisInPackage)("canvases", &UIManager::canvases);
        f("popupSound", &UIManager::popupSound);
    }

protected:
    void Awake() override;  // start-up: registers the screens already in the layers, reads the templates
    void OnDestroy() override;

private:
    static bool IsPopup(const UIBase* ui);
};
