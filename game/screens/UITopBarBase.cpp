/*
 * Calls the return listeners, then the bound operation if the bar survived them.
 */
#include "game/screens/UITopBarBase.h"

#include "engine/scene/Node.h"

void UITopBarBase::DoReturn() {
    eng::Handle<UITopBarBase> self(this);
    OnReturn.Call();
    if (self.Get() && !ReturnOperation.empty()) eng::InvokeBound(GetNode(), ReturnTarget, ReturnOperation, "", "UITopBarBase");
}
