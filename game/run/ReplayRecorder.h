#pragma once
// Writes the move log of every day played into the data folder: replays/run-NNNNNN/day-DD.jsonl,
// a run's days together, the last KEEP_RUNS runs kept (older run folders are removed). The day's
// text grows in a buffer kept from day to day; a worker thread writes it (temporary file, fsync,
// rename, folder fsync) after each input and at the day's end, so a frame never waits for a disk
// and a recorded move takes nothing from the heap (a build without threads writes at once).
// replays/current names the day being played, for a run continued after a quit or a crash
// (Resumable).
// Usage: ReplayRecorder::SetFolder(dataDir); ReplayRecorder::BeginRun(); ReplayRecorder::BeginDay(header);
//        ReplayRecorder::Input(in); ReplayRecorder::EndDay(end);
#include <memory>
#include <string>

#include "game/run/DayReplay.h"

class ReplayRecorder {
public:
    static constexpr int KEEP_RUNS = 50;
    static constexpr const char* FOLDER = "replays";
    static constexpr const char* CURRENT = "current";  // in FOLDER: the day being played, "run-NNNNNN/day-DD.jsonl"

    // The data folder the replays go into; "" stops recording (nothing is written). Starts the
    // writer on first use.
    static void SetFolder(const std::string& dataDir);
    // A fresh run: the next run folder. ContinueRun keeps the folder of the day `current` names
    // (a new one when there is none).
    static void BeginRun();
    static void ContinueRun();
    // A day's lay-out begins: its header. Inputs and the end follow.
    static void BeginDay(const DayReplay& header);
    static void Input(const ReplayInput& in);
    static void EndDay(const ReplayEnd& end);
    // The run ended: replays/current is removed, nothing is continued from it.
    static void EndRun();
    // The day's state was changed outside its inputs (the driver's `board`, `set`, `charge`): its
    // log stops where it is and a continued run starts that day from the snapshot instead.
    static void Disown();
    // Recording is off for a day played from a replay of another (the driver's `replay`, `--verify`).
    static void SetPaused(bool on);

    static bool Recording();           // a day has begun and not ended
    static std::string CurrentFile();  // "replays/run-NNNNNN/day-DD.jsonl" of the last day begun, or ""
    static int InputCount();           // inputs of that day so far

    // The day `current` names, when it is the day `gd` snapshots (same day and scenes) and was not
    // ended: its log, to be played fast on the new board. False (with the reason) otherwise.
    static bool Resumable(const GameData& gd, DayReplay& out, std::string& why);

    // Waits until everything posted is on disk.
    static void Flush();
    // Flushes, stops the writer and forgets the folder and the day (a relaunch starts afresh).
    static void Shutdown();
};
