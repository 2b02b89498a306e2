/*
 * Keeps the opener's two steps and runs the one whose button is pressed.
 */
#include "game/screens/UIContinue.h"

void UIContinue::Open(const std::any& parameterOpen, int siblingIndex) {
    UIPopupBase::Open(parameterOpen, siblingIndex);
    // A payload of another type clears the steps, so a button cannot run those of an earlier
    // opening.
    if (const OpenParams* p = std::any_cast<OpenParams>(&parameterOpen))
        op = *p;
    else
        op.reset();
}

void UIContinue::OnContinue() {
    // Copied first: the step may destroy this popup.
    if (op && op->onContinue) {
        const auto step = op->onContinue;
        step();
    }
}

void UIContinue::onNewGame() {
    if (op && op->onNewGame) {
        const auto step = op->onNewGame;
        step();
    }
}
