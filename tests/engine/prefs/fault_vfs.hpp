/*
 * Wraps SQLite's default file layer in a copy that intercepts opening, deleting and sleeping, and
 * registers that copy as the new default. Each file opened through it is a small wrapper followed
 * in memory by the real file; its method table forwards calls to the real one and can refuse
 * writes. The two static flags are read at the moment of each call, so changing one also affects
 * files that are already open. Construct it before opening the connections it should affect, and
 * close them before it is destroyed.
 */
#pragma once
// A file layer under SQLite that fails the way real machines do, on demand: a full disk (every
// write answers SQLITE_FULL), a read-only folder (no new file can be created beside the store),
// and sleeps that return at once, so a lock held past the busy time-out costs no wall time.
// Installed as the default layer while alive; everything else passes to the real one.
#include <cstring>
#include <sqlite3.h>
#include <string_view>

struct FaultVfs {
    static inline bool diskFull = false;
    static inline bool folderReadOnly = false;

    FaultVfs() {
        // A null name asks for the current default, so this must come before the registration
        // below, which replaces it.
        real_ = sqlite3_vfs_find(nullptr);
        vfs_ = *real_;
        vfs_.zName = "km-fault";
        // SQLite allocates this many bytes for each file, and Open puts the real file right behind
        // the wrapper. If File takes 16 bytes and the real layer asks for 120, SQLite must reserve
        // 136.
        vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
        vfs_.pAppData = this;
        vfs_.xOpen = Open;
        vfs_.xDelete = Delete;
        // Applies for as long as the layer is installed, whatever the flags say, and reports the
        // full time as slept.
        vfs_.xSleep = [](sqlite3_vfs*, int micros) { return micros; };
        sqlite3_vfs_register(&vfs_, 1);
        diskFull = folderReadOnly = false;
    }
    // Connections opened through this layer keep a pointer to vfs_, so they must be closed before
    // this runs.
    ~FaultVfs() {
        sqlite3_vfs_unregister(&vfs_);
        diskFull = folderReadOnly = false;
    }
    // SQLite holds the address of vfs_, and pAppData points back at this object; a copy would
    // still lead to the original.
    FaultVfs(const FaultVfs&) = delete;
    FaultVfs& operator=(const FaultVfs&) = delete;

private:
    struct File {
        // Must stay the first member: SQLite hands back a pointer to base, and Real() casts it to
        // File.
        sqlite3_file base;
        sqlite3_file* real;
    };
    sqlite3_vfs* real_;
    sqlite3_vfs vfs_;
    static inline sqlite3_io_methods methods_{};

    static FaultVfs& Self(sqlite3_vfs* v) { return *static_cast<FaultVfs*>(v->pAppData); }
    static sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

    static int Open(sqlite3_vfs* v, const char* name, sqlite3_file* f, int flags, int* outFlags) {
        auto* file = reinterpret_cast<File*>(f);
        file->real = reinterpret_cast<sqlite3_file*>(file + 1);
        // SQLite calls xClose after a failed open only if pMethods is set, so it stays null until
        // the real open has succeeded. The check below goes by the kind of file, not by whether it
        // exists: the main database and nameless temporary files still pass.
        file->base.pMethods = nullptr;
        // A read-only folder refuses new files: the journal, the write-ahead log and its index.
        if (folderReadOnly && name && (flags & SQLITE_OPEN_MAIN_DB) == 0) return SQLITE_CANTOPEN;
        int rc = Self(v).real_->xOpen(Self(v).real_, name, file->real, flags, outFlags);
        if (rc != SQLITE_OK || !file->real->pMethods) return rc;
        InitMethods(file->real->pMethods);
        file->base.pMethods = &methods_;
        return SQLITE_OK;
    }
    static int Delete(sqlite3_vfs* v, const char* name, int syncDir) {
        if (folderReadOnly) return SQLITE_IOERR_DELETE;
        return Self(v).real_->xDelete(Self(v).real_, name, syncDir);
    }

    // Fills the one table shared by all wrapped files, again whenever the real layer returns a
    // different table. Files opened earlier still reach their own methods, because each forwarder
    // looks them up through its real file.
    static void InitMethods(const sqlite3_io_methods* r) {
        static const sqlite3_io_methods* realMethods = nullptr;
        if (realMethods == r) return;
        realMethods = r;
        // The copy brings along iVersion, which tells SQLite which of the later shared-memory and
        // fetch entries it may call.
        methods_ = *r;
        methods_.xClose = [](sqlite3_file* f) {
            sqlite3_file* real = Real(f);
            return real->pMethods->xClose(real);
        };
        methods_.xRead = [](sqlite3_file* f, void* buf, int n, sqlite3_int64 off) {
            return Real(f)->pMethods->xRead(Real(f), buf, n, off);
        };
        methods_.xWrite = [](sqlite3_file* f, const void* buf, int n, sqlite3_int64 off) {
            // Only writes are refused; truncating, syncing and locking still reach the real file
            // while the disk counts as full.
            if (diskFull) return SQLITE_FULL;
            return Real(f)->pMethods->xWrite(Real(f), buf, n, off);
        };
        methods_.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) {
            return Real(f)->pMethods->xTruncate(Real(f), size);
        };
        methods_.xSync = [](sqlite3_file* f, int flags) { return Real(f)->pMethods->xSync(Real(f), flags); };
        methods_.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) {
            return Real(f)->pMethods->xFileSize(Real(f), size);
        };
        methods_.xLock = [](sqlite3_file* f, int l) { return Real(f)->pMethods->xLock(Real(f), l); };
        methods_.xUnlock = [](sqlite3_file* f, int l) { return Real(f)->pMethods->xUnlock(Real(f), l); };
        methods_.xCheckReservedLock = [](sqlite3_file* f, int* out) {
            return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
        };
        methods_.xFileControl = [](sqlite3_file* f, int op, void* arg) {
            return Real(f)->pMethods->xFileControl(Real(f), op, arg);
        };
        methods_.xSectorSize = [](sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); };
        methods_.xDeviceCharacteristics = [](sqlite3_file* f) {
            return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
        };
        // The write-ahead log's index is reached through this mapping rather than xWrite, so
        // diskFull does not affect it.
        methods_.xShmMap = [](sqlite3_file* f, int pg, int sz, int extend, void volatile** out) {
            return Real(f)->pMethods->xShmMap(Real(f), pg, sz, extend, out);
        };
        methods_.xShmLock = [](sqlite3_file* f, int off, int n, int flags) {
            return Real(f)->pMethods->xShmLock(Real(f), off, n, flags);
        };
        methods_.xShmBarrier = [](sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); };
        methods_.xShmUnmap = [](sqlite3_file* f, int del) { return Real(f)->pMethods->xShmUnmap(Real(f), del); };
        methods_.xFetch = [](sqlite3_file* f, sqlite3_int64 off, int n, void** out) {
            return Real(f)->pMethods->xFetch(Real(f), off, n, out);
        };
        // Returns a page obtained from xFetch, so it must go to the same real file that supplied
        // it.
        methods_.xUnfetch = [](sqlite3_file* f, sqlite3_int64 off, void* p) {
            return Real(f)->pMethods->xUnfetch(Real(f), off, p);
        };
    }
};
