/*
 * Picks a particle count from ascending upper bounds, first match winning: 99 gives 3, 100 gives
 * 4, 2000 gives 10.
 */
#include "game/effects/FxCoinCalculator.h"

int FxCoinCalculator::CalCoinCount(int coinNum) {
    if (coinNum < 100) return 3;
    if (coinNum < 250) return 4;
    if (coinNum < 350) return 5;
    if (coinNum < 600) return 6;
    if (coinNum < 800) return 7;
    if (coinNum < 1100) return 8;
    if (coinNum < 2000) return 9;
    return 10;
}
