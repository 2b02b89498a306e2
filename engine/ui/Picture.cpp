#include "engine/ui/Picture.h"

namespace eng {

void Picture::Draw(DrawContext& ctx) {
    Color c = Tint;
    c.a *= ctx.opacity;
    if (c.a <= 0) return;
    const ScreenQuad q = ctx.NodeQuad(GetNode());
    if (Sprite.empty()) {
        ctx.renderer.FillQuad(q, c);
        return;
    }
    ctx.renderer.DrawTexture(ctx.renderer.Texture(Sprite), q, c);
}

}  // namespace eng
