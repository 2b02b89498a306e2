/*
 * Puts a SQLite VFS in front of the default one, passing calls on to it and returning an error of
 * its own where the chosen fault applies. A connection opened under Name() gets files whose method
 * table is made of the wrappers below, and each wrapper reaches the real file through R(). The
 * fault is one value for the whole process, so a test can set it, open a store and clear it while
 * the store lives on. What Open decided for a file, its access flags and method table, stays until
 * that file is closed.
 */
#pragma once
// A SQLite VFS over the default one that fails the way a full disk, a folder without free inodes
// or write access, or a failing drive does, whoever runs the test (root writes through modes).
//   fixture::FaultyVfs::Set(fixture::FaultyVfs::Fault::DiskFull);
//   SqliteSettingsStore s(path, fixture::FaultyVfs::Name());
#include <sqlite3.h>

#include <cstring>

namespace fixture {

class FaultyVfs {
public:
    // Open tests CannotOpen, ReadOnly, ReadOnlyFile and NoSharedMemory, so a file opened earlier
    // keeps working. DiskFull and ReadError are tested on each call and also hit files that are
    // already open.
    enum class Fault {
        None,
        CannotOpen,  // no file can be opened or made (no free inode, a folder that cannot be read)
        DiskFull,    // writes and growing the shared memory fail
        ReadOnly,    // files open for reading only; none can be made
        ReadOnlyFile,  // the database file opens for reading only (its mode), the rest as usual
        ReadError,   // reads fail
        NoSharedMemory,  // files without shared memory (as on some network drives): no WAL journal
    };

    static const char* Name() {
        Install();
        return "bw_faulty";
    }
    // Lasts until the next Set, across tests in the same process, so a test has to go back to
    // None.
    static void Set(Fault f) { TheFault() = f; }

private:
    // SQLite allocates the memory and passes it around as a sqlite3_file*. base must stay first,
    // so that the pointer can be cast and SQLite finds pMethods there.
    struct File {
        sqlite3_file base;
        sqlite3_file* real;  // lives right after this struct
    };

    static Fault& TheFault() {
        static Fault f = Fault::None;
        return f;
    }
    // Null until Install has run. The wrappers use it unchecked, because SQLite can reach them
    // only through the registered VFS.
    static sqlite3_vfs*& Real() {
        static sqlite3_vfs* r = nullptr;
        return r;
    }
    static sqlite3_file* R(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

    static int Close(sqlite3_file* f) { return R(f)->pMethods->xClose(R(f)); }
    static int Read(sqlite3_file* f, void* p, int n, sqlite3_int64 at) {
        if (TheFault() == Fault::ReadError) return SQLITE_IOERR_READ;
        return R(f)->pMethods->xRead(R(f), p, n, at);
    }
    static int Write(sqlite3_file* f, const void* p, int n, sqlite3_int64 at) {
        if (TheFault() == Fault::DiskFull) return SQLITE_FULL;
        return R(f)->pMethods->xWrite(R(f), p, n, at);
    }
    // From here to DeviceCharacteristics no fault is looked at: locks, sizes and syncs work even
    // while reads or writes fail.
    static int Truncate(sqlite3_file* f, sqlite3_int64 size) { return R(f)->pMethods->xTruncate(R(f), size); }
    static int Sync(sqlite3_file* f, int flags) { return R(f)->pMethods->xSync(R(f), flags); }
    static int FileSize(sqlite3_file* f, sqlite3_int64* size) { return R(f)->pMethods->xFileSize(R(f), size); }
    static int Lock(sqlite3_file* f, int l) { return R(f)->pMethods->xLock(R(f), l); }
    static int Unlock(sqlite3_file* f, int l) { return R(f)->pMethods->xUnlock(R(f), l); }
    static int CheckReservedLock(sqlite3_file* f, int* out) { return R(f)->pMethods->xCheckReservedLock(R(f), out); }
    static int FileControl(sqlite3_file* f, int op, void* arg) { return R(f)->pMethods->xFileControl(R(f), op, arg); }
    static int SectorSize(sqlite3_file* f) { return R(f)->pMethods->xSectorSize(R(f)); }
    static int DeviceCharacteristics(sqlite3_file* f) { return R(f)->pMethods->xDeviceCharacteristics(R(f)); }
    static int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
        // extend is nonzero when SQLite wants a missing region made; mapping one that exists still
        // works on a full disk.
        if (TheFault() == Fault::DiskFull && extend) return SQLITE_IOERR_SHMSIZE;
        return R(f)->pMethods->xShmMap(R(f), region, size, extend, out);
    }
    static int ShmLock(sqlite3_file* f, int offset, int n, int flags) { return R(f)->pMethods->xShmLock(R(f), offset, n, flags); }
    static void ShmBarrier(sqlite3_file* f) { R(f)->pMethods->xShmBarrier(R(f)); }
    static int ShmUnmap(sqlite3_file* f, int deleteFlag) { return R(f)->pMethods->xShmUnmap(R(f), deleteFlag); }
    static int Fetch(sqlite3_file* f, sqlite3_int64 at, int n, void** out) { return R(f)->pMethods->xFetch(R(f), at, n, out); }
    static int Unfetch(sqlite3_file* f, sqlite3_int64 at, void* p) { return R(f)->pMethods->xUnfetch(R(f), at, p); }

    // Version 3 tells SQLite that the shared memory calls and xFetch/xUnfetch are there. They are
    // forwarded unchecked, so the real file must have them too. The entries are positional.
    static const sqlite3_io_methods* Methods() {
        static const sqlite3_io_methods m = {3,        Close,     Read,   Write,    Truncate,          Sync,
                                             FileSize, Lock,      Unlock, CheckReservedLock, FileControl, SectorSize,
                                             DeviceCharacteristics, ShmMap, ShmLock, ShmBarrier, ShmUnmap, Fetch, Unfetch};
        return &m;
    }
    // Version 1 ends before the shared memory calls, so SQLite never calls the null entries and
    // refuses WAL on such a file.
    static const sqlite3_io_methods* MethodsWithoutShm() {
        static const sqlite3_io_methods m = {1,        Close, Read,   Write,    Truncate,          Sync,
                                             FileSize, Lock,  Unlock, CheckReservedLock, FileControl, SectorSize,
                                             DeviceCharacteristics, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
        return &m;
    }

    static int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
        auto* file = reinterpret_cast<File*>(f);
        // SQLite closes a file after a failed open if pMethods is set, so it stays null until the
        // real file is open.
        file->base.pMethods = nullptr;
        file->real = reinterpret_cast<sqlite3_file*>(file + 1);
        if (TheFault() == Fault::CannotOpen) return SQLITE_CANTOPEN;
        // ReadOnly covers journals too, ReadOnlyFile just the main database. Read-write, create
        // and main database, 0x106, becomes 0x101; without the create flag a missing file makes
        // the open fail.
        if (TheFault() == Fault::ReadOnly || (TheFault() == Fault::ReadOnlyFile && (flags & SQLITE_OPEN_MAIN_DB)))
            flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
        const int rc = Real()->xOpen(Real(), name, file->real, flags, outFlags);
        if (rc != SQLITE_OK) {
            // A failed xOpen may still have set the real file's pMethods and then needs a close.
            // SQLite sees only base.pMethods, which is null, and would not make it.
            if (file->real->pMethods) file->real->pMethods->xClose(file->real);
            return rc;
        }
        file->base.pMethods = TheFault() == Fault::NoSharedMemory ? MethodsWithoutShm() : Methods();
        return SQLITE_OK;
    }
    static int Delete(sqlite3_vfs*, const char* name, int syncDir) {
        if (TheFault() == Fault::ReadOnly || TheFault() == Fault::CannotOpen) return SQLITE_IOERR_DELETE;
        return Real()->xDelete(Real(), name, syncDir);
    }
    static int Access(sqlite3_vfs*, const char* name, int flags, int* out) { return Real()->xAccess(Real(), name, flags, out); }
    static int FullPathname(sqlite3_vfs*, const char* name, int n, char* out) { return Real()->xFullPathname(Real(), name, n, out); }
    static void* DlOpen(sqlite3_vfs*, const char* name) { return Real()->xDlOpen(Real(), name); }
    static void DlError(sqlite3_vfs*, int n, char* out) { Real()->xDlError(Real(), n, out); }
    static void (*DlSym(sqlite3_vfs*, void* h, const char* sym))(void) { return Real()->xDlSym(Real(), h, sym); }
    static void DlClose(sqlite3_vfs*, void* h) { Real()->xDlClose(Real(), h); }
    static int Randomness(sqlite3_vfs*, int n, char* out) { return Real()->xRandomness(Real(), n, out); }
    static int Sleep(sqlite3_vfs*, int us) { return Real()->xSleep(Real(), us); }
    static int CurrentTime(sqlite3_vfs*, double* out) { return Real()->xCurrentTime(Real(), out); }
    static int GetLastError(sqlite3_vfs*, int n, char* out) { return Real()->xGetLastError(Real(), n, out); }
    static int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return Real()->xCurrentTimeInt64(Real(), out); }

    static void Install() {
        // The initializer runs once, however often Name() is called. SQLite keeps the pointer it
        // is given, so v has to be static.
        static bool done = [] {
            Real() = sqlite3_vfs_find(nullptr);
            static sqlite3_vfs v;
            std::memset(&v, 0, sizeof v);
            v.iVersion = 2;
            // Room for both structs in one allocation: Open puts the real file right behind File.
            v.szOsFile = int(sizeof(File)) + Real()->szOsFile;
            v.mxPathname = Real()->mxPathname;
            v.zName = "bw_faulty";
            v.xOpen = Open;
            v.xDelete = Delete;
            v.xAccess = Access;
            v.xFullPathname = FullPathname;
            v.xDlOpen = DlOpen;
            v.xDlError = DlError;
            v.xDlSym = DlSym;
            v.xDlClose = DlClose;
            v.xRandomness = Randomness;
            v.xSleep = Sleep;
            v.xCurrentTime = CurrentTime;
            v.xGetLastError = GetLastError;
            v.xCurrentTimeInt64 = CurrentTimeInt64;
            // The 0 leaves the default VFS as it is; only connections that ask for this name see
            // faults.
            return sqlite3_vfs_register(&v, 0) == SQLITE_OK;
        }();
        (void)done;
    }
};

}  // namespace fixture
