#include "game/screens/UIGuide.h"

#include "game/run/UserInfo.h"

void UIGuide::Close() {
    // Closing every popup (another one opening) closes the guide too, as the player's own close does.
    if (IsOpen()) UserInfo::GuideShowed();
    UIPopupBase::Close();
}
