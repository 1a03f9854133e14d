/*
 * Serves preference reads from a map in memory and touches SQLite only to load, in Open, and to
 * write, in Save. A setter or delete changes the map at once and notes the change in a pending
 * set, which Save replays in one transaction and empties after a successful commit. If neither the
 * given file nor a fresh one opens, the same calls keep working on memory alone. The functions
 * share one unlocked state object, so calls must not overlap across threads.
 */
#include "platform/prefs/prefs.hpp"

#include <chrono>
#include <ctime>
#include <sqlite3.h>

#include "platform/core/log.hpp"

namespace fs = std::filesystem;

namespace km {
namespace {

// Destroying this saves and closes nothing: pending changes reach the disk only through Save or
// Close.
struct Store {
    sqlite3* db = nullptr;
    fs::path file;
    // The transparent comparator lets find and count take a string_view without building a
    // std::string.
    std::map<std::string, Prefs::Value, std::less<>> values;
    // Changes since the last save: a value to write, or nullopt to delete.
    std::map<std::string, std::optional<Prefs::Value>, std::less<>> dirty;
    // Set by DeleteAll. Save empties the table first and then applies dirty, so dirty must hold
    // only changes made after the wipe.
    bool clearAll = false;
    // Counts committed transactions; a Save with nothing pending does not raise it.
    int64_t saves = 0;
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* remove = nullptr;
};

Store& S() {
    static Store s;
    return s;
}

bool Exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        Log::Warning(std::string("preferences store: ") + (err ? err : "error") + " in: " + sql);
        sqlite3_free(err);
        return false;
    }
    return true;
}

// Statements are finalized before the connection because sqlite3_close refuses to close while any
// remain. The values map is left alone, so reads still answer after closing.
void CloseDb() {
    auto& s = S();
    if (s.upsert) sqlite3_finalize(s.upsert);
    if (s.remove) sqlite3_finalize(s.remove);
    s.upsert = s.remove = nullptr;
    if (s.db) sqlite3_close(s.db);
    s.db = nullptr;
}

// Opens the file and reads every row. False on any sign of damage.
bool TryOpen(const fs::path& file) {
    auto& s = S();
    s.values.clear();
    // SQLite can hand back a handle even when opening fails, so the failure path goes through
    // CloseDb too.
    if (sqlite3_open_v2(file.c_str(), &s.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        CloseDb();
        return false;
    }
    // Set before the first statement, so another connection's lock is waited on for up to two
    // seconds instead of failing at once.
    sqlite3_busy_timeout(s.db, 2000);
    if (!Exec(s.db, "PRAGMA journal_mode=WAL") || !Exec(s.db, "PRAGMA synchronous=NORMAL") ||
        !Exec(s.db, "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY, type INTEGER NOT NULL, "
                    "ival INTEGER, fval REAL, sval TEXT)")) {
        CloseDb();
        return false;
    }
    sqlite3_stmt* check = nullptr;
    // A sound database yields the single row "ok"; otherwise the rows describe the problems found.
    bool ok = sqlite3_prepare_v2(s.db, "PRAGMA quick_check", -1, &check, nullptr) == SQLITE_OK &&
              sqlite3_step(check) == SQLITE_ROW && sqlite3_column_text(check, 0) &&
              std::string(reinterpret_cast<const char*>(sqlite3_column_text(check, 0))) == "ok";
    sqlite3_finalize(check);
    if (!ok) {
        CloseDb();
        return false;
    }
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(s.db, "SELECT key, type, ival, fval, sval FROM prefs", -1, &q, nullptr) != SQLITE_OK) {
        CloseDb();
        return false;
    }
    int rc;
    int keyless = 0;
    while ((rc = sqlite3_step(q)) == SQLITE_ROW) {
        // SQLite lets a text primary key be NULL; such a row names nothing we could read.
        auto* k = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
        if (!k) {
            ++keyless;
            continue;
        }
        std::string key = k;
        // The type numbers must match those Save binds: 0 reads ival, 1 reads fval, and anything
        // else is taken as a string from sval, with NULL read as empty.
        switch (sqlite3_column_int(q, 1)) {
            case 0: s.values[key] = static_cast<int32_t>(sqlite3_column_int64(q, 2)); break;
            case 1: s.values[key] = static_cast<float>(sqlite3_column_double(q, 3)); break;
            default: {
                auto* t = reinterpret_cast<const char*>(sqlite3_column_text(q, 4));
                s.values[key] = std::string(t ? t : "");
            }
        }
    }
    sqlite3_finalize(q);
    // The loop also ends on a read error, and only SQLITE_DONE proves that all rows were seen.
    if (rc != SQLITE_DONE) {
        CloseDb();
        return false;
    }
    if (keyless > 0)
        Log::Warning("preferences store " + file.string() + ": skipped " + std::to_string(keyless) +
                     " row(s) without a key");
    // Both statements stay prepared for the life of the connection, and Save picks one for each
    // pending key.
    ok = sqlite3_prepare_v2(s.db,
                            "INSERT INTO prefs (key, type, ival, fval, sval) VALUES (?1, ?2, ?3, ?4, ?5) "
                            "ON CONFLICT(key) DO UPDATE SET type=?2, ival=?3, fval=?4, sval=?5",
                            -1, &s.upsert, nullptr) == SQLITE_OK &&
         sqlite3_prepare_v2(s.db, "DELETE FROM prefs WHERE key=?1", -1, &s.remove, nullptr) == SQLITE_OK;
    if (!ok) CloseDb();
    return ok;
}

// UTC time to the second, without characters that are awkward in file names.
std::string Stamp() {
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

// The journal files move along with the database, since SQLite pairs them by name and an old
// "-wal" must not sit beside a new file. The suffix goes after the stamp, so the moved set still
// matches. Errors go to ec rather than being thrown, and Open's second TryOpen shows whether the
// path is usable.
void MoveAside(const fs::path& file) {
    std::error_code ec;
    fs::path aside = file;
    aside += ".corrupt-" + Stamp();
    for (const char* suffix : {"", "-wal", "-shm"}) {
        fs::path from = file;
        from += suffix;
        fs::path to = aside;
        to += suffix;
        if (fs::exists(from, ec)) fs::rename(from, to, ec);
    }
    Log::Warning("preferences store " + file.string() + " could not be read; moved aside as " + aside.string() +
                 " and started fresh");
}

// Setting a key twice before a save leaves one pending write with the last value, and setting it
// after DeleteKey replaces the pending delete.
void Put(std::string_view key, Prefs::Value v) {
    auto& s = S();
    std::string k(key);
    s.values[k] = v;
    s.dirty[k] = std::move(v);
}

}  // namespace

// Close runs first so that changes pending for the previous file are saved there before dirty is
// cleared. Values set before the first Open are dropped, as TryOpen starts from an empty map.
bool Prefs::Open(const fs::path& file) {
    auto& s = S();
    Close();
    s.file = file;
    s.dirty.clear();
    s.clearAll = false;
    std::error_code ec;
    if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
    if (TryOpen(file)) return true;
    MoveAside(file);
    if (TryOpen(file)) return true;
    Log::Error("preferences store " + file.string() + " cannot be created; settings last for this run only");
    return false;
}

void Prefs::Close() {
    Save();
    CloseDb();
}

bool Prefs::isOpen() { return S().db != nullptr; }
fs::path Prefs::file() { return S().file; }

void Prefs::SetInt(std::string_view key, int32_t v) { Put(key, v); }
void Prefs::SetFloat(std::string_view key, float v) { Put(key, v); }
void Prefs::SetString(std::string_view key, std::string_view v) { Put(key, std::string(v)); }

int32_t Prefs::GetInt(std::string_view key, int32_t def) {
    auto& s = S();
    auto it = s.values.find(key);
    if (it == s.values.end()) return def;
    auto* v = std::get_if<int32_t>(&it->second);
    return v ? *v : def;
}

float Prefs::GetFloat(std::string_view key, float def) {
    auto& s = S();
    auto it = s.values.find(key);
    if (it == s.values.end()) return def;
    auto* v = std::get_if<float>(&it->second);
    return v ? *v : def;
}

std::string Prefs::GetString(std::string_view key, std::string_view def) {
    auto& s = S();
    auto it = s.values.find(key);
    if (it == s.values.end()) return std::string(def);
    auto* v = std::get_if<std::string>(&it->second);
    return v ? *v : std::string(def);
}

// True for a value of any type, so GetInt may still return its default for a key that exists.
bool Prefs::HasKey(std::string_view key) { return S().values.count(key) > 0; }

// An unknown key adds no pending delete. After DeleteAll this holds for old keys too, as the table
// wipe already covers them.
void Prefs::DeleteKey(std::string_view key) {
    auto& s = S();
    auto it = s.values.find(key);
    if (it == s.values.end()) return;
    s.values.erase(it);
    s.dirty[std::string(key)] = std::nullopt;
}

// Earlier pending changes are dropped because the wipe supersedes them. With DeleteAll followed by
// SetInt("a", 1), Save deletes all rows and then inserts only "a".
void Prefs::DeleteAll() {
    auto& s = S();
    s.values.clear();
    s.dirty.clear();
    s.clearAll = true;
}

bool Prefs::Save() {
    auto& s = S();
    if (s.dirty.empty() && !s.clearAll) return true;
    if (!s.db) return false;
    // IMMEDIATE takes the write lock up front, so any wait for another writer happens here and not
    // midway through the changes.
    if (!Exec(s.db, "BEGIN IMMEDIATE")) return false;
    bool ok = true;
    if (s.clearAll) ok = Exec(s.db, "DELETE FROM prefs");
    for (auto& [key, v] : s.dirty) {
        if (!ok) break;
        sqlite3_stmt* st = v ? s.upsert : s.remove;
        sqlite3_reset(st);
        // A reset keeps old bindings, so without this an integer written after a string would
        // carry that string in sval.
        sqlite3_clear_bindings(st);
        // SQLITE_STATIC makes SQLite borrow the bytes; they live in dirty, which stays unchanged
        // until the loop is over.
        sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        if (v) {
            if (auto* i = std::get_if<int32_t>(&*v)) {
                sqlite3_bind_int(st, 2, 0);
                sqlite3_bind_int64(st, 3, *i);
            } else if (auto* f = std::get_if<float>(&*v)) {
                sqlite3_bind_int(st, 2, 1);
                sqlite3_bind_double(st, 4, *f);
            } else {
                auto& str = std::get<std::string>(*v);
                sqlite3_bind_int(st, 2, 2);
                sqlite3_bind_text(st, 5, str.data(), static_cast<int>(str.size()), SQLITE_STATIC);
            }
        }
        ok = sqlite3_step(st) == SQLITE_DONE;
    }
    if (!ok || !Exec(s.db, "COMMIT")) {
        // The message is read before ROLLBACK, which would replace it with its own result.
        Log::Warning(std::string("preferences store: save failed: ") + sqlite3_errmsg(s.db));
        Exec(s.db, "ROLLBACK");
        return false;   // the changes stay pending for the next save
    }
    s.dirty.clear();
    s.clearAll = false;
    ++s.saves;
    return true;
}

std::optional<Prefs::Value> Prefs::Raw(std::string_view key) {
    auto& s = S();
    auto it = s.values.find(key);
    if (it == s.values.end()) return std::nullopt;
    return it->second;
}

// This is the live map, not a copy: later setters and deletes show through it, and deleting a key
// while iterating invalidates that key's iterator.
const std::map<std::string, Prefs::Value, std::less<>>& Prefs::All() { return S().values; }
int64_t Prefs::saveCount() { return S().saves; }

}  // namespace km
