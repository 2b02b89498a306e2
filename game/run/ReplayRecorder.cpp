#include "game/run/ReplayRecorder.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include <climits>
#include <sys/stat.h>

#include "engine/core/Log.h"
#include "engine/core/Threads.h"
#include "engine/storage/DurableFile.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kDayReserve = 64 << 10;  // a long day's log; a longer one grows once
constexpr size_t kPathReserve = 256;

// Into a new run's folder (made here; there already for every later file), written whole. The
// writer allocates nothing once warm: the folder's name goes through a fixed buffer.
bool WriteWhole(const std::string& path, const std::string& text) {
    char dir[PATH_MAX];
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0 && slash < sizeof dir) {
        path.copy(dir, slash);
        dir[slash] = '\0';
        ::mkdir(dir, 0700);
    }
    return eng::WriteFileDurably(path, text);
}

int RunNumber(const std::string& name) {
    if (name.size() != 10 || name.rfind("run-", 0) != 0) return -1;
    int n = 0;
    for (size_t i = 4; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return -1;
        n = n * 10 + (name[i] - '0');
    }
    return n;
}

std::vector<int> RunNumbers(const std::string& folder) {
    std::vector<int> runs;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_directory(ec)) continue;
        if (const int n = RunNumber(it->path().filename().string()); n >= 0) runs.push_back(n);
    }
    std::sort(runs.begin(), runs.end());
    return runs;
}

std::string RunName(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "run-%06d", n % 1000000);
    return buf;
}

// The writer's side: what the frame posts, taken under the lock by swapping buffers (their
// capacities go back and forth, so neither side allocates once both are warm).
struct Writer {
    static constexpr size_t kSlots = 4;  // days written at once: the one ending and the next beginning
    struct Slot {
        bool pending = false;
        std::string path, text;
    };
    std::mutex m;
    std::condition_variable cv, idle;
    std::thread thread;
    bool stop = false;
    bool busy = false;
    bool warm = false;  // started (the thread, or the spare buffers without one)
    Slot spare[kSlots];        // WriteNow's side of the swap
    std::string spareCurrent;
    std::string folder;       // replays/ of the data folder
    std::string currentPath;  // its `current`
    // Pending work: the newest text of each file wins.
    Slot days[kSlots];
    bool currentPending = false;
    std::string currentText;  // "" removes replays/current
    bool prunePending = false;
    int pruneCurrent = 0;  // the run begun last

    bool AnyPending() const {
        if (currentPending || prunePending) return true;
        for (const Slot& d : days)
            if (d.pending) return true;
        return false;
    }

    void Start() {
        if (thread.joinable() || warm) return;
        stop = false;
        Reserve(days);
        warm = true;
        if constexpr (eng::kThreads) {
            thread = std::thread([this] { Loop(); });
        } else {
            Reserve(spare);
        }
    }

    // Without threads (the browser) what is posted is written at once, on the frame's thread:
    // its files live in memory until the page stores them, so nothing waits for a disk.
    void WriteNow() {
        if constexpr (!eng::kThreads) Round(spare, spareCurrent);
    }

    static void Reserve(Slot (&slots)[kSlots]) {
        for (Slot& d : slots) {
            d.path.reserve(kPathReserve);
            d.text.reserve(kDayReserve);
        }
    }

    // Under the lock: the slot of `path` (pending or free). Waits only when every slot holds
    // another file not yet taken, which four days ending at once would need.
    Slot& SlotFor(std::unique_lock<std::mutex>& lock, const std::string& path) {
        for (;;) {
            for (Slot& d : days)
                if (d.pending && d.path == path) return d;
            for (Slot& d : days)
                if (!d.pending) return d;
            idle.wait(lock);
        }
    }

    void Loop() {
        Slot mine[kSlots];
        Reserve(mine);
        std::string current;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(m);
                cv.wait(lock, [&] { return stop || AnyPending(); });
                if (!AnyPending() && stop) return;
            }
            Round(mine, current);
        }
    }

    // Takes what is pending (swapping buffers under the lock) and writes it.
    void Round(Slot (&mine)[kSlots], std::string& current) {
        bool cur = false, prune = false;
        int keepRun = 0;
        {
            std::lock_guard<std::mutex> lock(m);
            busy = true;
            for (size_t i = 0; i < kSlots; ++i) {
                mine[i].pending = days[i].pending;
                if (!days[i].pending) continue;
                mine[i].path.swap(days[i].path);
                mine[i].text.swap(days[i].text);
                days[i].pending = false;
            }
            cur = currentPending;
            prune = prunePending;
            keepRun = pruneCurrent;
            if (cur) current.swap(currentText);
            currentPending = prunePending = false;
        }
        idle.notify_all();  // slots are free again
        for (Slot& d : mine)
            if (d.pending && !WriteWhole(d.path, d.text)) eng::Log::Error("ReplayRecorder error:cannot write " + d.path);
        // The folder only changes while nothing is pending (SetFolder flushes first).
        if (cur) {
            if (current.empty())
                std::remove(currentPath.c_str());
            else if (!WriteWhole(currentPath, current))
                eng::Log::Error("ReplayRecorder error:cannot write " + currentPath);
        }
        if (prune) Prune(folder, keepRun);
        {
            std::lock_guard<std::mutex> lock(m);
            busy = false;
        }
        idle.notify_all();
    }

    // The newest KEEP_RUNS runs stay, the run begun counted among them (its folder may not be
    // there yet).
    static void Prune(const std::string& dir, int current) {
        std::vector<int> runs = RunNumbers(dir);
        if (std::find(runs.begin(), runs.end(), current) == runs.end()) {
            runs.push_back(current);
            std::sort(runs.begin(), runs.end());
        }
        if (runs.size() <= size_t(ReplayRecorder::KEEP_RUNS)) return;
        for (size_t i = 0; i + size_t(ReplayRecorder::KEEP_RUNS) < runs.size(); ++i) {
            if (runs[i] == current) continue;
            std::error_code ec;
            fs::remove_all(fs::path(dir) / RunName(runs[i]), ec);
            if (ec) eng::Log::Error("ReplayRecorder error:cannot remove " + RunName(runs[i]) + ": " + ec.message());
        }
    }

    void Flush() {
        std::unique_lock<std::mutex> lock(m);
        idle.wait(lock, [&] { return !thread.joinable() || (!busy && !AnyPending()); });
    }

    void Stop() {
        {
            std::lock_guard<std::mutex> lock(m);
            stop = true;
        }
        cv.notify_all();
        if (thread.joinable()) thread.join();
        warm = false;
    }
};

struct State {
    Writer writer;
    std::string folder;  // "" = off
    int lastRun = -1;    // the run folder in use
    bool dayInRun = false;  // a day was begun in it (a run that logged nothing keeps its folder)
    bool paused = false;
    bool recording = false;
    std::string dayFile;  // relative to the data folder
    std::string dayPath;  // the same in full
    std::string text;     // the day's log so far
    int inputs = 0;
};

// Never destroyed: a process that ends without Shutdown (exit from elsewhere) must not meet a
// joinable writer thread in a static destructor.
State& S() {
    static State* s = new State;
    return *s;
}

std::string RunFolder() { return (fs::path(S().folder) / RunName(S().lastRun)).string(); }

void PostDay() {
    State& s = S();
    if (s.folder.empty() || s.lastRun < 0) return;
    {
        std::unique_lock<std::mutex> lock(s.writer.m);
        Writer::Slot& slot = s.writer.SlotFor(lock, s.dayPath);
        slot.path.assign(s.dayPath);
        slot.text.assign(s.text);
        slot.pending = true;
    }
    s.writer.cv.notify_one();
    s.writer.WriteNow();
}

void PostCurrent(const std::string& text) {
    State& s = S();
    if (s.folder.empty()) return;
    {
        std::lock_guard<std::mutex> lock(s.writer.m);
        s.writer.currentText = text;
        s.writer.currentPending = true;
    }
    s.writer.cv.notify_one();
    s.writer.WriteNow();
}

bool ReadCurrent(std::string& rel) {
    const std::string p = (fs::path(S().folder) / ReplayRecorder::CURRENT).string();
    FILE* f = std::fopen(p.c_str(), "rb");
    if (!f) return false;
    char buf[64] = {};
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    rel.assign(buf, n);
    // "run-NNNNNN/day-DD.jsonl" and nothing else: a name from disk never becomes another path.
    const size_t slash = rel.find('/');
    if (slash == std::string::npos || RunNumber(rel.substr(0, slash)) < 0) return false;
    const std::string day = rel.substr(slash + 1);
    if (day.size() < 11 || day.rfind("day-", 0) != 0 || day.substr(day.size() - 6) != ".jsonl") return false;
    return day.find_first_not_of("0123456789", 4) == day.size() - 6;
}

}  // namespace

void ReplayRecorder::SetFolder(const std::string& dataDir) {
    State& s = S();
    s.writer.Flush();
    s.folder = dataDir.empty() ? std::string() : (fs::path(dataDir) / FOLDER).string();
    s.lastRun = -1;
    s.dayInRun = false;
    s.recording = false;
    if (s.folder.empty()) return;
    std::error_code ec;
    fs::create_directories(s.folder, ec);
    if (ec) {
        eng::Log::Error("ReplayRecorder error:cannot make " + s.folder + ": " + ec.message());
        s.folder.clear();
        return;
    }
    s.text.reserve(kDayReserve);
    {
        std::lock_guard<std::mutex> lock(s.writer.m);
        s.writer.folder = s.folder;
        s.writer.currentPath = (fs::path(s.folder) / CURRENT).string();
    }
    s.writer.Start();
}

void ReplayRecorder::BeginRun() {
    State& s = S();
    s.recording = false;
    if (s.folder.empty() || (s.lastRun >= 0 && !s.dayInRun)) return;
    s.dayInRun = false;
    // The folder is read once a launch; its run folders are made and pruned by the writer.
    if (s.lastRun < 0) {
        const std::vector<int> runs = RunNumbers(s.folder);
        s.lastRun = runs.empty() ? 0 : runs.back() + 1;
    } else {
        ++s.lastRun;
    }
    {
        std::lock_guard<std::mutex> lock(s.writer.m);
        s.writer.prunePending = true;
        s.writer.pruneCurrent = s.lastRun;
    }
    s.writer.cv.notify_one();
    s.writer.WriteNow();
}

void ReplayRecorder::ContinueRun() {
    State& s = S();
    if (s.folder.empty()) return;
    std::string rel;
    if (!ReadCurrent(rel)) {
        BeginRun();
        return;
    }
    s.recording = false;
    s.dayInRun = true;
    s.lastRun = RunNumber(rel.substr(0, rel.find('/')));
}

void ReplayRecorder::BeginDay(const DayReplay& header) {
    State& s = S();
    s.recording = false;
    if (s.folder.empty() || s.paused) return;
    if (s.lastRun < 0) BeginRun();
    if (s.lastRun < 0) return;
    char name[32];
    std::snprintf(name, sizeof name, "day-%02d.jsonl", std::clamp(header.day, 0, 999999));
    s.dayFile = std::string(FOLDER) + "/" + RunName(s.lastRun) + "/" + name;
    s.dayPath = (fs::path(RunFolder()) / name).string();
    s.text.clear();  // the buffer kept from day to day keeps its room
    s.text += FormatReplayHeader(header);
    s.inputs = 0;
    s.recording = true;
    s.dayInRun = true;
    PostCurrent(RunName(s.lastRun) + "/" + name);
    PostDay();
}

void ReplayRecorder::Input(const ReplayInput& in) {
    State& s = S();
    if (!s.recording) return;
    AppendReplayInput(s.text, in);
    ++s.inputs;
    PostDay();
}

void ReplayRecorder::EndDay(const ReplayEnd& end) {
    State& s = S();
    if (!s.recording) return;
    AppendReplayEnd(s.text, end);
    s.recording = false;
    PostDay();
}

void ReplayRecorder::EndRun() {
    State& s = S();
    s.recording = false;
    PostCurrent({});
}

void ReplayRecorder::Disown() {
    State& s = S();
    if (!s.recording) return;
    s.recording = false;
    PostCurrent({});
}

void ReplayRecorder::SetPaused(bool on) {
    S().paused = on;
    if (on) S().recording = false;
}

bool ReplayRecorder::Recording() { return S().recording; }
std::string ReplayRecorder::CurrentFile() { return S().dayFile; }
int ReplayRecorder::InputCount() { return S().inputs; }

bool ReplayRecorder::Resumable(const GameData& gd, DayReplay& out, std::string& why) {
    State& s = S();
    if (s.folder.empty()) {
        why = "no replay folder";
        return false;
    }
    s.writer.Flush();
    std::string rel;
    if (!ReadCurrent(rel)) {
        why = "no day is named in " + std::string(FOLDER) + "/" + CURRENT;
        return false;
    }
    DayReplay r;
    if (!ReadReplayFile((fs::path(s.folder) / rel).string(), r, why)) return false;
    if (r.end) {
        why = "the day it names has ended";
        return false;
    }
    if (r.day != gd.Level || r.run.PassedLevelSceneIds != gd.PassedLevelSceneIds) {
        why = "it is not the day of the run snapshot";
        return false;
    }
    out = std::move(r);
    return true;
}

void ReplayRecorder::Flush() { S().writer.Flush(); }

void ReplayRecorder::Shutdown() {
    State& s = S();
    s.writer.Stop();
    s.folder.clear();
    s.lastRun = -1;
    s.dayInRun = false;
    s.recording = false;
    s.paused = false;
    s.dayFile.clear();
    s.inputs = 0;
}
