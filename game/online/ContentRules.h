#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "backend/GameRules.h"

// The backend's view of the game's rules, taken from the loaded data tables: the talent price
// table, copied by Refresh on the main thread whenever the tables load (the backend reads it on
// its own threads), and the replay verifier the game hands in (none: runs cannot be verified).
//   auto rules = std::make_shared<ContentRules>(verifier);  ...  rules->Refresh(version);  // after DataManager::Init
class ContentRules : public bws::GameRules {
public:
    using Verifier = std::function<bws::RunVerdict(const std::string& replays)>;
    explicit ContentRules(Verifier verifier);
    void Refresh(const std::string& contentVersion);
    // The server's: the data tables and version of a shipped-files folder, loaded into the
    // process's DataManager. None, with the reason, when they do not load.
    static std::shared_ptr<ContentRules> LoadShipped(const std::string& shippedDir, Verifier verifier, std::string& error);

    bool CanVerify() const override { return bool(m_verify); }
    bws::RunVerdict VerifyRun(const std::string& replays) const override;
    int TalentCount() const override;
    int TalentLevels(int id) const override;
    std::optional<long long> TalentPrice(int id, int level) const override;
    std::string ContentVersion() const override;

private:
    mutable std::mutex m_mutex;
    std::string m_version;
    Verifier m_verify;
    std::vector<std::vector<long long>> m_prices;  // by talent, the cost of each level to the next
};
