/*
 * Zeroes local rotation, then sets "IsRun" only where an Animator exists.
 */
#include "game/story/FSMStateRun.h"

#include "engine/scene/Node.h"
#include "game/story/FSMMachine.h"

void FSMStateRun::Enter() {
    m_parent->GetNode().SetLocalRotation(0);
    if (eng::Animator* a = m_parent->GetAni()) a->SetBool("IsRun", true);
}
