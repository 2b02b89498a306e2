/*
 * Lists the node paths of active controls and non-empty labels whose visible part runs past a
 * window of the given size. OffscreenWidgets builds one draw context from the world's renderer and
 * camera, then Walk descends both root trees, carrying the clip area gathered from the ancestors.
 * The list is also empty when there is no renderer or camera, so an empty result alone does not
 * prove that everything fits.
 */
#include "game/app/ScreenFit.h"

#include <algorithm>

#include "engine/platform/Platform.h"
#include "engine/render/Camera2D.h"
#include "engine/render/Drawable.h"
#include "engine/render/Renderer.h"
#include "engine/render/SceneDrawer.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Label.h"
#include "engine/ui/TextInput.h"

namespace {

// Half a pixel of rounding either way is not cut off.
constexpr float kSlack = 0.5f;

// Narrows a to its overlap with b; false when nothing is left.
bool Narrow(eng::Rect& a, const eng::Rect& b) {
    // a is overwritten even when the result is false, so callers must not use it afterwards.
    a = eng::Intersect(a, b);
    return a.w > 0 && a.h > 0;
}

bool IsChecked(const eng::Node& n) {
    for (size_t i = 0; i < n.ComponentCount(); ++i) {
        const eng::Component* c = n.ComponentAt(i);
        if (!c->IsActiveAndEnabled()) continue;
        if (dynamic_cast<const eng::Button*>(c) || dynamic_cast<const eng::Toggle*>(c) ||
            dynamic_cast<const eng::TextInput*>(c))
            return true;
        if (auto* l = dynamic_cast<const eng::Label*>(c); l && !l->Text.empty()) return true;
    }
    return false;
}

// clip and clipped are passed by value, so one branch's masks never affect its siblings; clip
// means nothing while clipped is false. A node is checked against its ancestors' clip before its
// own is added.
void Walk(const eng::Node& n, const eng::DrawContext& ctx, eng::Rect clip, bool clipped, const eng::Rect& window,
          std::vector<std::string>& out) {
    if (!n.ActiveInHierarchy()) return;
    if (IsChecked(n)) {
        eng::Rect r = ctx.NodeScreenRect(n);
        // Only the part a mask lets through is seen; a control wholly masked away is not shown.
        const bool seen = !clipped || Narrow(r, clip);
        // A backdrop that covers the whole window is reachable anywhere.
        const bool covers = r.x <= window.x && r.y <= window.y && r.x + r.w >= window.w && r.y + r.h >= window.h;
        // In a window 1080 wide, a right edge at 1080.4 passes and one at 1100 is reported, unless
        // a mask ending at 1080 cuts it first.
        if (seen && !covers && (r.x < window.x - kSlack || r.y < window.y - kSlack || r.x + r.w > window.w + kSlack ||
                     r.y + r.h > window.h + kSlack))
            out.push_back(n.Path());
    }
    for (size_t i = 0; i < n.ComponentCount(); ++i) {
        const eng::Component* c = n.ComponentAt(i);
        if (!(c->DisplayFlags() & eng::DisplayComponent::kClips) || !c->IsActiveAndEnabled()) continue;
        eng::Rect own;
        // False means this component supplies no rectangle, so the inherited clip stays as it is.
        if (!static_cast<const eng::DisplayComponent*>(c)->ClipRect(ctx, own)) continue;
        if (clipped) {
            // No overlap with the inherited clip leaves nothing of the children to see, so the
            // whole subtree is skipped.
            if (!Narrow(own, clip)) return;
        }
        clip = own;
        clipped = true;
    }
    for (size_t i = 0; i < n.ChildCount(); ++i) Walk(*n.Child(i), ctx, clip, clipped, window, out);
}

}  // namespace

std::vector<std::string> OffscreenWidgets(eng::World& world, int w, int h) {
    std::vector<std::string> out;
    eng::Platform* p = world.GetPlatform();
    eng::Renderer* r = p ? p->GetRenderer() : nullptr;
    const eng::Camera2D* cam = eng::SceneDrawer::FindCamera(world);
    if (!r || !cam) return out;
    const eng::DrawContext ctx{*r, *cam};
    const eng::Rect window{0, 0, float(w), float(h)};
    for (eng::Node* root : {&world.SceneRoot(), &world.PersistentRoot()})
        for (size_t i = 0; i < root->ChildCount(); ++i) Walk(*root->Child(i), ctx, {}, false, window, out);
    return out;
}
