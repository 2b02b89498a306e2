#include "game/screens/UILoading.h"

#include "engine/scene/Node.h"
#include "game/common/VersionManager.h"
#include "game/ui/UIManager.h"

void UILoading::Update() {
    const VersionManager* v = VersionManager::Instance;
    const bool downloading = v && v->IsDownloading();
    if (eng::Node* n = ObjProgress.Get(); n && n->ActiveSelf() != downloading) n->SetActive(downloading);
    if (downloading) {
        m_sawDownload = true;
        const float p = v->DownloadProgress();
        if (eng::Picture* img = ImgProgress.Get()) img->FillAmount = p;
        // The text is rebuilt only when the shown number changes.
        const int percent = int(p * 100.f);
        if (percent != m_shownPercent) {
            m_shownPercent = percent;
            if (eng::Label* l = TextProgress.Get()) l->Text = std::to_string(percent) + "%";
        }
        return;
    }
    if (m_sawDownload) {
        // The check's callback left the screen open for the download; its end closes it.
        m_sawDownload = false;
        m_shownPercent = -1;
        UIManager::CloseUI(UIType::UILoading);
    }
}
