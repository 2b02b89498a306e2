/*
 * Answers the backend's questions about talents and runs from a private copy of the talent costs,
 * so these calls do not read DataManager. Refresh builds that copy and swaps it in under m_mutex
 * together with the version, and the const readers take the same mutex. The verifier is set only
 * in the constructor, so it is read without the lock. LoadShipped fills DataManager from a folder
 * first and then runs Refresh on a new object.
 */
#include "game/online/ContentRules.h"

#include <fstream>
#include <sstream>

#include "engine/content/DeviceInfo.h"
#include "engine/content/Package.h"
#include "game/common/PathManager.h"
#include "game/data/DataManager.h"
#include "game/data/PackageTableSource.h"
#include "game/data/TalentData.h"

ContentRules::ContentRules(Verifier verifier) : m_verify(std::move(verifier)) {}

void ContentRules::Refresh(const std::string& contentVersion) {
    std::vector<std::vector<long long>> prices;
    for (int id = 0; id < DataManager::GetTalentCount(); ++id) {
        std::vector<long long> costs;
        for (int lv = 0; lv < DataManager::GetTalentMaxLevel(id); ++lv) {
            auto t = DataManager::GetTalentData(id, lv);
            // A level without a row still takes a slot with cost 0, so the index stays equal to
            // the level.
            costs.push_back(t ? t->Cost : 0);
        }
        prices.push_back(std::move(costs));
    }
    // The table is built before locking, so readers wait only for the two assignments.
    std::lock_guard lock(m_mutex);
    m_prices = std::move(prices);
    m_version = contentVersion;
}

int ContentRules::TalentCount() const {
    std::lock_guard lock(m_mutex);
    return int(m_prices.size());
}

std::string ContentRules::ContentVersion() const {
    std::lock_guard lock(m_mutex);
    return m_version;
}

bws::RunVerdict ContentRules::VerifyRun(const std::string& replays) const {
    if (m_verify) return m_verify(replays);
    bws::RunVerdict v;
    v.error = "VerifierUnavailable";
    v.message = "this backend cannot play runs again";
    return v;
}

int ContentRules::TalentLevels(int id) const {
    std::lock_guard lock(m_mutex);
    return id >= 0 && id < int(m_prices.size()) ? int(m_prices[size_t(id)].size()) : 0;
}

// The last level has nothing above it to buy.
std::optional<long long> ContentRules::TalentPrice(int id, int level) const {
    // TalentLevels locks m_mutex itself, so it must run before the lock below: std::mutex is not
    // recursive. With 5 levels, level 3 has a price and level 4 has none. A negative id has 0
    // levels and also ends here, before the casts to size_t.
    if (level < 0 || level + 1 >= TalentLevels(id)) return std::nullopt;
    std::lock_guard lock(m_mutex);
    // Checked again because Refresh may have swapped in a smaller table between the two locks.
    if (size_t(id) >= m_prices.size() || size_t(level) >= m_prices[size_t(id)].size()) return std::nullopt;
    return m_prices[size_t(id)][size_t(level)];
}

std::shared_ptr<ContentRules> ContentRules::LoadShipped(const std::string& shippedDir, Verifier verifier, std::string& error) {
    eng::DeviceInfo::SetShippedDir(shippedDir);
    std::ifstream in(eng::DeviceInfo::Join(shippedDir, "Version.xml"));
    std::stringstream text;
    text << in.rdbuf();
    const std::string xml = text.str();
    // A failed search passes npos on, so the one check of close covers all three; an unreadable
    // file gives empty text and ends there too. For "<version>1.2</version>" open is 0, gt 8 and
    // close 12, and the 3 characters from 9 are "1.2".
    const size_t open = xml.find("<version"), gt = open == std::string::npos ? open : xml.find('>', open);
    const size_t close = gt == std::string::npos ? gt : xml.find("</version>", gt);
    if (close == std::string::npos) {
        error = "no version in " + eng::DeviceInfo::Join(shippedDir, "Version.xml");
        return nullptr;
    }
    const std::string version = xml.substr(gt + 1, close - gt - 1);
    auto pack = eng::Package::Open(eng::DeviceInfo::Join(PathManager::PlatformDir(), DataManager::abTag + ".pack"), DataManager::abTag);
    if (!pack) {
        error = "no data tables in " + PathManager::PlatformDir();
        return nullptr;
    }
    PackageTableSource source(pack);
    if (!DataManager::Init(source)) {
        error = DataManager::LastError();
        return nullptr;
    }
    auto rules = std::make_shared<ContentRules>(std::move(verifier));
    rules->Refresh(version);
    return rules;
}
