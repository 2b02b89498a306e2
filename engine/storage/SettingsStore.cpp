/*
 * Keeps the settings in a vector sorted by key, so reads and writes both find their place by
 * binary search. Find serves the reads and DeleteKey, while SetInt and SetString go through Put,
 * which replaces an existing key instead of adding a second one. Writes and deletes report true
 * because there is no file to fail on.
 */
#include "engine/storage/SettingsStore.h"

#include <algorithm>

#include "engine/core/Log.h"

namespace eng {

const SettingsStore::Entry* MemorySettingsStore::Find(std::string_view key) const {
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), key,
                               [](const Entry& e, std::string_view k) { return e.key < k; });
    return it != m_entries.end() && it->key == key ? &*it : nullptr;
}

std::optional<int> MemorySettingsStore::GetInt(std::string_view key) const {
    const Entry* e = Find(key);
    if (!e) return std::nullopt;
    // Put accepts any long long, so the range is checked before narrowing: 3000000000 gives none,
    // not a wrapped number.
    if (e->kind != Kind::Int || e->intValue < INT32_MIN || e->intValue > INT32_MAX) {
        Log::Error("SettingsStore GetInt error:" + std::string(key) + " does not hold an integer");
        return std::nullopt;
    }
    return int(e->intValue);
}

std::optional<std::string> MemorySettingsStore::GetString(std::string_view key) const {
    const Entry* e = Find(key);
    if (!e) return std::nullopt;
    if (e->kind != Kind::Text) {
        Log::Error("SettingsStore GetString error:" + std::string(key) + " does not hold a text");
        return std::nullopt;
    }
    return e->text;
}

bool MemorySettingsStore::HasKey(std::string_view key) const { return Find(key) != nullptr; }

void MemorySettingsStore::Put(Entry e) {
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), e.key,
                               [](const Entry& a, const std::string& k) { return a.key < k; });
    // With keys "A" and "C" stored, "B" lands on "C" and goes in before it, while "A" lands on
    // itself and is overwritten, so keys stay sorted and unique.
    if (it != m_entries.end() && it->key == e.key)
        *it = std::move(e);
    else
        m_entries.insert(it, std::move(e));
}

bool MemorySettingsStore::SetInt(std::string_view key, int value) {
    Put({std::string(key), Kind::Int, value, {}});
    return true;
}

bool MemorySettingsStore::SetString(std::string_view key, std::string_view value) {
    Put({std::string(key), Kind::Text, 0, std::string(value)});
    return true;
}

bool MemorySettingsStore::DeleteKey(std::string_view key) {
    // The pointer from Find minus the start of the vector is the index to erase. A missing key
    // also counts as success.
    if (const Entry* e = Find(key)) m_entries.erase(m_entries.begin() + (e - m_entries.data()));
    return true;
}

bool MemorySettingsStore::DeleteAll() {
    m_entries.clear();
    return true;
}

std::vector<SettingsStore::Entry> MemorySettingsStore::Entries() const { return m_entries; }

}  // namespace eng
