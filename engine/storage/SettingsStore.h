#pragma once
// The stored settings: a persistent key-value store of integers and texts that survives restarts.
// Reads of an absent key, or of a value stored in the other kind or damaged, give none (the
// latter with an error line); every write is saved at once.
//   SqliteSettingsStore store(DeviceInfo::Join(DeviceInfo::DataDir(), "settings.db"));
//   store.SetInt("Coin", 500);  std::optional<int> c = store.GetInt("Coin");
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace eng {

class SettingsStore {
public:
    enum class Kind { Int, Text };
    struct Entry {
        std::string key;
        Kind kind = Kind::Text;
        long long intValue = 0;
        std::string text;
    };

    virtual ~SettingsStore() = default;
    virtual std::optional<int> GetInt(std::string_view key) const = 0;
    virtual std::optional<std::string> GetString(std::string_view key) const = 0;
    virtual bool HasKey(std::string_view key) const = 0;
    // False when the value could not be saved (an error line says why).
    virtual bool SetInt(std::string_view key, int value) = 0;
    virtual bool SetString(std::string_view key, std::string_view value) = 0;
    virtual bool DeleteKey(std::string_view key) = 0;
    virtual bool DeleteAll() = 0;
    // Every stored key with its value, in key order (the driver's dump).
    virtual std::vector<Entry> Entries() const = 0;
    // False when the player's stored values could not be read at start (the file could not be
    // opened, or was damaged and moved aside): what the store holds is then no account of the
    // player's profile, and nothing elsewhere may be aligned to it.
    virtual bool WasRead() const { return true; }
    // True when the stored file was damaged and a fresh one started in its place: the store is
    // persistent but empty, and the player's values are best taken back from elsewhere.
    virtual bool StartedFresh() const { return false; }
};

// Kept in memory only: tests, and a fallback when the file cannot be used.
class MemorySettingsStore : public SettingsStore {
public:
    std::optional<int> GetInt(std::string_view key) const override;
    std::optional<std::string> GetString(std::string_view key) const override;
    bool HasKey(std::string_view key) const override;
    bool SetInt(std::string_view key, int value) override;
    bool SetString(std::string_view key, std::string_view value) override;
    bool DeleteKey(std::string_view key) override;
    bool DeleteAll() override;
    std::vector<Entry> Entries() const override;
    // Puts a raw entry in place (tests: a value of the wrong kind).
    void Put(Entry e);

private:
    const Entry* Find(std::string_view key) const;
    std::vector<Entry> m_entries;  // sorted by key
};

}  // namespace eng
