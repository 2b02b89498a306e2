#pragma once
#include "engine/render/Camera2D.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/scene/Reflection.h"

// Fits the 2D camera to the screen's shape: the designed layout keeps its visible width on any
// screen, and on screens wider than the design the visible height never drops below
// MinOrthoSize. Where that would still cut the layout's height (a screen wider than the design),
// KeepHalfHeight wins: the whole designed height stays visible and the sides show more, so no
// control is cut off. Runs when made and whenever OnResize is called (a screen-resize notifier).
// Usage: auto& fit = camNode->Add<CameraScale>(); resizer.screenResizeEvent.AddListener(...fit.OnResize());
class CameraScale : public eng::Component {
public:
    eng::Handle<eng::Camera2D> Camera;  // unset: the camera on this object
    float DefaultAspect = 0.4618227f;   // width / height of the designed screen
    float MinOrthoSize = 10.43214f;     // smallest vertical half-extent, world units
    float defaultOrthoSize = 0;         // the designed half-extent, read from the camera when made
    float curScale = 0;                 // DefaultAspect / aspect of the last fit
    float KeepHalfHeight = 0;           // half-height that always stays visible, world units; 0: none

    std::string_view TypeName() const override { return "CameraScale"; }
    static void Fields(eng::FieldTable<CameraScale>& f) {
        f("Camera", &CameraScale::Camera)("DefaultAspect", &CameraScale::DefaultAspect)("MinOrthoSize", &CameraScale::MinOrthoSize);
        f("KeepHalfHeight", &CameraScale::KeepHalfHeight);
        f.Op("OnResize", &CameraScale::OnResize);
    }

    void OnResize();

protected:
    void Awake() override;

private:
    eng::Camera2D* Cam() const;
};
