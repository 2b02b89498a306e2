#pragma once
// One game process per writable data folder: holds an exclusive lock on "<folder>/brambleway.lock"
// for its lifetime (released by the system however the process ends). Two processes writing one
// profile lose each other's saves, and one may take the other's open file for a damaged one.
//   DataFolderLock lock(dataDir); if (lock.Busy()) refuse(lock.Message());
#include <string>

namespace eng {

class DataFolderLock {
public:
    static constexpr const char* FILE_NAME = "brambleway.lock";
    enum class State {
        Held,        // this process has the folder
        Busy,        // another process has it
        Unavailable  // no lock can be taken here (the folder cannot be written): nothing to share
    };

    explicit DataFolderLock(const std::string& folder);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    State GetState() const { return m_state; }
    bool Busy() const { return m_state == State::Busy; }
    // Why the lock is not held, for a log line or the start error; "" when it is.
    const std::string& Message() const { return m_message; }

private:
    int m_fd = -1;
    State m_state = State::Unavailable;
    std::string m_message;
};

}  // namespace eng
