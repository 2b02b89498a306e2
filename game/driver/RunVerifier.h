#pragma once
// The verification of a run's replays (game/run/RunReplays.h): every day played again
// with the real game headless (ReplayVerifier), and the days held to each other, so that no day
// starts from values its day before did not end with.
//   RunVerifier v(contentDir);  bws::RunVerdict r = v.Verify(bundle);  // a verifier process
#include <memory>
#include <string>
#include <vector>

#include "backend/GameRules.h"

class ReplayVerifier;

class RunVerifier {
public:
    explicit RunVerifier(const std::string& contentDir);
    ~RunVerifier();
    bool Ok() const;
    const std::string& Error() const;
    bws::RunVerdict Verify(const std::string& bundle);

private:
    std::unique_ptr<ReplayVerifier> m_verifier;
    std::string m_contentVersion;
};

// The verifier process: reads requests from standard input (the length in decimal, a line
// break, the bundle) and answers each with one line of bws::FormatVerdict, until its input ends.
int ServeRunVerifications(const std::string& contentDir);
