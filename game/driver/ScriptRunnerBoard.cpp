// The driver's raw gestures, cell points and board values.
#include "engine/input/Input.h"
#include "engine/platform/Platform.h"
#include "engine/render/Drawable.h"
#include "engine/render/SceneDrawer.h"
#include "engine/scene/World.h"
#include "game/driver/DriverSetNames.h"
#include "game/common/JsonWriter.h"
#include "game/driver/ScriptRunner.h"

// Handles four driver commands: one injects pointer events and steps frames so the game sees them,
// two print a screen point as one JSON line, and one passes a value to a setter found by name. The
// printing and setting commands return false with the reason in m_error; the gesture has no
// failure path.
bool ScriptRunner::RawGesture(const DriverCommand& c) {
    using PK = eng::PointerEvent::Kind;
    const eng::Vec2 a{c.points[0], c.points[1]};
    m_inject.pointer({PK::Down, a, 0, 0});
    RunFrames(1);
    if (c.kind == DriverCommand::Kind::Gesture) {
        const eng::Vec2 b{c.points[2], c.points[3]};
        // A drag from (100, 200) to (300, 400) spends one frame at (200, 300); the final move and
        // the release then share the next frame.
        m_inject.pointer({PK::Move, {(a.x + b.x) / 2, (a.y + b.y) / 2}, 0, 0});
        RunFrames(1);
        m_inject.pointer({PK::Move, b, 0, 0});
        m_inject.pointer({PK::Up, b, 0, 0});
    } else {
        m_inject.pointer({PK::Up, a, 0, 0});
    }
    RunFrames(1);
    return true;
}

bool ScriptRunner::PrintWhere(const DriverCommand& c) {
    eng::Node* n = FindOnScreens(c.text);
    eng::Platform* p = m_world.GetPlatform();
    eng::Renderer* r = p ? p->GetRenderer() : nullptr;
    if (!n || !r) {
        m_error = "where: no object " + c.text;
        return false;
    }
    const eng::DrawContext ctx{*r, eng::SceneDrawer::PrepareCamera(m_world, *r)};
    const eng::Rect box = ctx.NodeScreenRect(*n);
    JsonWriter j;
    j.BeginObject();
    j.Key("X");
    j.Number(box.x + box.w / 2);
    j.Key("Y");
    j.Number(box.y + box.h / 2);
    // An inactive object still succeeds here, so callers must check Shown before pressing the
    // point.
    j.FieldBool("Shown", n->ActiveInHierarchy());
    j.EndObject();
    m_out << j.Str() << '\n' << std::flush;
    return true;
}

bool ScriptRunner::PrintCell(const DriverCommand& c) {
    float x = 0, y = 0;
    if (!CellScreenPoint(c.row, c.col, x, y)) {
        m_error = "cell: no board with cell anchors is shown";
        return false;
    }
    JsonWriter j;
    j.BeginObject();
    j.Key("X");
    j.Number(x);
    j.Key("Y");
    j.Number(y);
    j.EndObject();
    m_out << j.Str() << '\n' << std::flush;
    return true;
}

bool ScriptRunner::SetValue(const DriverCommand& c) {
    const DriverSetName* n = FindDriverSetName(c.text);
    // An entry with neither setter is reported as unknown too.
    if (!n || (!n->apply && !n->applyNamed)) {
        m_error = "set: unknown name '" + c.text + "'";
        return false;
    }
    // When an entry has both setters, apply wins and c.value is ignored. Either setter writes its
    // reason into m_error, which is prefixed below.
    if (n->apply ? !n->apply(m_app, c.number, m_error) : !n->applyNamed(c.text, c.number, c.value, m_error)) {
        m_error = "set " + c.text + ": " + m_error;
        return false;
    }
    return true;
}
