#include "game/app/CameraScale.h"

#include <charconv>
#include <string>

#include "engine/core/CharConv.h"
#include "engine/core/Log.h"
#include "engine/platform/Platform.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"

namespace {

std::string Num(float v) {
    char buf[32];
    auto r = eng::ToChars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

}  // namespace

eng::Camera2D* CameraScale::Cam() const {
    if (eng::Camera2D* c = Camera.Get()) return c;
    return Camera.IsSet() ? nullptr : GetNode().Get<eng::Camera2D>();
}

void CameraScale::Awake() {
    if (eng::Camera2D* cam = Cam()) defaultOrthoSize = cam->HalfExtent;
    OnResize();
}

void CameraScale::OnResize() {
    eng::Camera2D* cam = Cam();
    if (!cam || defaultOrthoSize <= 0) return;
    // The camera learns the screen size when it draws; read it now so a fit made between a
    // resize and the next drawing already sees the new shape.
    if (eng::Platform* p = GetWorld().GetPlatform())
        if (eng::Renderer* r = p->GetRenderer()) cam->SetScreen(r->ScreenSize());
    const eng::Vec2 screen = cam->Screen();
    if (!(screen.x > 0 && screen.y > 0)) return;  // minimised: keep the last fit
    const float aspect = screen.x / screen.y;
    curScale = DefaultAspect / aspect;
    const float size = curScale * defaultOrthoSize;
    if (size < MinOrthoSize) {
        cam->HalfExtent = MinOrthoSize;
        // Held at the minimum, the scale reported is the one the minimum stands for.
        curScale = DefaultAspect / (MinOrthoSize / defaultOrthoSize);
    } else {
        cam->HalfExtent = size;
    }
    if (cam->HalfExtent < KeepHalfHeight) cam->HalfExtent = KeepHalfHeight;
    eng::Log::Info("OnResize:aspect(" + Num(aspect) + "),Size(" + Num(cam->HalfExtent));
    eng::Registry::Invoke(GetNode(), "CameraScaleResizeOver", Num(curScale));
}
