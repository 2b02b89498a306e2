#pragma once
// Asks whether to continue the saved unfinished run or to start a new one. The start screen
// passes its two steps and destroys the popup when a game begins.
//   UIManager::OpenUI(UIType::UIContinue, CanvasType::CanvasTop, std::any(UIContinue::OpenParams{cont, fresh}), -1);
#include <any>
#include <functional>
#include <optional>

#include "engine/scene/Reflection.h"
#include "game/ui/UIPopupBase.h"

class UIContinue : public UIPopupBase {
public:
    struct OpenParams {
        std::function<void()> onContinue;
        std::function<void()> onNewGame;
    };
    std::optional<OpenParams> op;

    void Open(const std::any& parameterOpen, int siblingIndex) override;
    void OnContinue();
    void onNewGame();

    std::string_view TypeName() const override { return "UIContinue"; }
    static void Fields(eng::FieldTable<UIContinue>& f) {
        PopupFields(f);
        f.Op("OnContinue", &UIContinue::OnContinue);
        f.Op("onNewGame", &UIContinue::onNewGame);
    }
};
