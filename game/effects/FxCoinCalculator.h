#pragma once

// How many coin particles a reward of coinNum coins sends to the coin icon (3 to 10).
class FxCoinCalculator {
public:
    static int CalCoinCount(int coinNum);
};
