#pragma once
// A source of uniform draws. The rules take one from their caller, so that the game hands in its
// seeded stream and a test or a replay its own.
class RandomStream {
public:
    virtual ~RandomStream() = default;
    virtual int Range(int a, int b) = 0;  // uniform in [a, b); a when b <= a
};
