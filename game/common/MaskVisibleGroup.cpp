/*
 * Awake copies its mode to the enabled pictures it finds; ones added or enabled later are not
 * touched.
 */
#include "game/common/MaskVisibleGroup.h"

#include <vector>

#include "engine/scene/Node.h"

void MaskVisibleGroup::Awake() {
    std::vector<eng::Picture*> pictures;
    GetNode().GetAllInChildren<eng::Picture>(pictures, false);
    for (eng::Picture* p : pictures)
        if (p->Enabled()) p->Mask = MaskInteraction;
}
