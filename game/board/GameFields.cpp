// What templates, clones and the scripted driver's dump see of the board.
#include "engine/anim/Animator.h"
#include "engine/anim/TweenAnimation.h"
#include "engine/ui/Label.h"
#include "engine/ui/Picture.h"
#include "game/board/Game.h"
#include "game/board/UIGameSkillBtn.h"
#include "game/story/FSMAIControl.h"

// Fills the field table that pairs a text name with a member of the board, so that code holding
// only the name can reach it. BaseFields runs first, then the board adds its own entries. Plain
// members go in by pointer, enum members go through EnumValues with a list of value names, and
// handler methods go through Op. Bookkeeping of the running move, such as GridUnits, PosSelect and
// m_checksDue, is not listed here.
void Game::Fields(eng::FieldTable<Game>& f) {
    BaseFields(f);
    f("TsHunterStart", &Game::TsHunterStart)("TsAnimalsStart", &Game::TsAnimalsStart)("TsAnimalsEnd",
                                                                                      &Game::TsAnimalsEnd);
    f("TsAnimalsXOffset", &Game::TsAnimalsXOffset)("TsYChick", &Game::TsYChick)("TsYFrog", &Game::TsYFrog);
    f("TsYRabbit", &Game::TsYRabbit)("TsYBear", &Game::TsYBear);
    f("SkillUIs", &Game::SkillUIs);
    f("TsGrid", &Game::TsGrid)("TsUnits", &Game::TsUnits)("TsUnitsAdded", &Game::TsUnitsAdded);
    // An active ObjUnitsMask node is itself the flag for skill-target mode: while it is on, swipes
    // are refused, taps go to DoSkill and the idle hint timer stands still.
    f("ObjUnitsMask", &Game::ObjUnitsMask)("ObjResultMask", &Game::ObjResultMask);
    f("TextCoin", &Game::TextCoin)("IconCoin", &Game::IconCoin)("TextTarget", &Game::TextTarget);
    f("TextDay", &Game::TextDay)("TextScore", &Game::TextScore)("TextChance", &Game::TextChance);
    f("ImgSceneBg", &Game::ImgSceneBg)("ImgSceneBg2", &Game::ImgSceneBg2)("ObjSceneUnits", &Game::ObjSceneUnits);
    f("DoTAniBgs", &Game::DoTAniBgs)("TextLogger", &Game::TextLogger)("UITop", &Game::UITop);
    f("SkillParent", &Game::SkillParent)("SkillParentInBoard", &Game::SkillParentInBoard)("FxParent", &Game::FxParent);
    f("FxCapture", &Game::FxCapture)("AIControl", &Game::AIControl)("GameTips", &Game::GameTips);
    f("TemplateTipAddNum", &Game::TemplateTipAddNum)("Progress", &Game::Progress);
    f("CurLevel", &Game::CurLevel);
    f.EnumValues("CurGameStatus", &Game::CurGameStatus, EnumNames::Fields(GAME_STATUS_NAMES));
    f.EnumValues("CurGameResult", &Game::CurGameResult, EnumNames::Fields(GAME_RESULT_NAMES));
    f.EnumValues("CurCtrlStatus", &Game::CurCtrlStatus, EnumNames::Fields(CONTROL_STATUS_NAMES));
    f("ObjSelect", &Game::ObjSelect)("ObjHintPointer", &Game::ObjHintPointer);
    // The chosen skill is stored as a unit type, so it shares the name list of the pieces.
    f.EnumValues("CurSkillType", &Game::CurSkillType, EnumNames::Fields(UNIT_TYPE_NAMES));
    f("CurChangeHasClear", &Game::CurChangeHasClear)("CurChance", &Game::CurChance)("CurChanceTotal",
                                                                                    &Game::CurChanceTotal);
    // A merge adds the moving piece's number to CurTargetNum with a saturating add, so merging a
    // piece numbered 3 raises it by 3 and passes 6 to AddScore.
    f("CurTargetTotal", &Game::CurTargetTotal)("CurTargetNum", &Game::CurTargetNum)("CurTargetUINum",
                                                                                    &Game::CurTargetUINum);
    f("GridCellHeight", &Game::GridCellHeight)("CurClearShotNum", &Game::CurClearShotNum)("CurScore", &Game::CurScore);
    f("CurCompleteScore", &Game::CurCompleteScore)("CurPropNum", &Game::CurPropNum)("SceneId", &Game::SceneId);
    f("AniTextDay", &Game::AniTextDay)("DayTitleState", &Game::DayTitleState);
    f("AniTextChance", &Game::AniTextChance)("AniSceneBg", &Game::AniSceneBg);
    f.Op("OnAniEvent", &Game::OnAniEvent);
    f.Op("OnContactEnterEvent", &Game::OnContactEnterEvent);
    f.Op("OnAniPageFlipping", &Game::OnAniPageFlipping)("OnAniPageFlipOver", &Game::OnAniPageFlipOver);
    f.Op("OnSetting", &Game::OnSetting)("OnSkipPageFlip", &Game::OnSkipPageFlip);
    f.Op("OnSkill", &Game::OnSkill);
}
