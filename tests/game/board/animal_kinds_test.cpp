#include <gtest/gtest.h>

#include <set>
#include <string>

#include "game/common/AnimalKinds.h"
#include "game/common/SoundManager.h"
#include "game/driver/DriverScript.h"
#include "game/effects/FxPool.h"

namespace {

bool IsFx(std::string_view name) {
    for (int i = 0; i < FxPool::FX_TYPE_COUNT; ++i)
        if (FxPool::FxTypeName(FxPool::FxType(i)) == name) return true;
    return false;
}
bool IsSound(std::string_view name) {
    for (int i = 0; i < SoundManager::SOUND_TYPE_COUNT; ++i)
        if (SoundManager::SoundTypeName(SoundManager::SoundType(i)) == name) return true;
    return false;
}

// A row naming an effect or sound that does not exist, a letter taken twice or a talent shared
// with another kind (or with the turntable) would go unnoticed until that skill is played.
TEST(AnimalKinds, EveryRowNamesRealEffectsAndSoundsAndOwnsItsLetterAndTalent) {
    std::set<char> letters;
    std::set<int> talents{int(TalentType::Other)};
    for (const AnimalKind& k : ANIMAL_KINDS) {
        SCOPED_TRACE(std::string(k.name));
        EXPECT_TRUE(letters.insert(k.letter).second);
        EXPECT_TRUE(talents.insert(int(k.talent)).second);
        EXPECT_TRUE(IsFx(k.skillFx)) << k.skillFx;
        if (k.skillFx.ends_with("_1"))
            for (char level : {'2', '3', '4'}) {
                std::string grown(k.skillFx);
                grown.back() = level;
                EXPECT_TRUE(IsFx(grown)) << grown;
            }
        EXPECT_TRUE(IsSound(k.skillSound)) << k.skillSound;

        DriverCell cell;
        ASSERT_TRUE(ParseDriverCell(std::string(1, k.letter) + "3*", cell));
        EXPECT_EQ(cell.kind, int(k.kind));
        EXPECT_EQ(cell.num, 3);
        EXPECT_TRUE(cell.frozen);
        EXPECT_EQ(AnimalKindByLetter(k.letter), &k);
        EXPECT_EQ(AnimalKindOf(k.kind), &k);
    }
    EXPECT_EQ(AnimalKindOf(UnitType::Hunter), nullptr);
    EXPECT_EQ(AnimalKindOf(UnitType::Prop), nullptr);
    EXPECT_EQ(AnimalKindByLetter('P'), nullptr);  // props are written P<kind>
}

}  // namespace
