#include "engine/prefs/prefs.hpp"

#include <chrono>
#include <ctime>
#include <sqlite3.h>

#include "engine/core/log.hpp"

namespace fs = std::filesystem;

namespace km {
namespace {

struct Store {
    sqlite3* db = nullptr;
    fs::path file;
    std::map<std::string, Prefs::Value, std::less<>> values;
    // Changes since the last save: a value to write, or nullopt to delete.
    std::map<std::string, std::optional<Prefs::Value>, std::less<>> dirty;
    bool clearAll = false;
    int64_t saves = 0;
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* remove = nullptr;
    bool closing = false;
    std::string readOnly;   // why the store cannot take writes this run; empty when it can
    bool unwritableSaid = false;   // a store that takes no writes is reported once, not at every save
};

Store& S() {
    static Store s;
    return s;
}

// Runs one statement; on failure leaves SQLite's code and message in rc/why, logging nothing,
// so each caller reports a failure once in its own words.
bool Exec(sqlite3* db, const char* sql, int* rc = nullptr, std::string* why = nullptr) {
    char* err = nullptr;
    int r = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    if (rc) *rc = r;
    if (r != SQLITE_OK && why) *why = err ? err : sqlite3_errstr(r);
    sqlite3_free(err);
    return r == SQLITE_OK;
}

void CloseDb() {
    auto& s = S();
    if (s.upsert) sqlite3_finalize(s.upsert);
    if (s.remove) sqlite3_finalize(s.remove);
    s.upsert = s.remove = nullptr;
    if (s.db) sqlite3_close(s.db);
    s.db = nullptr;
}

// How a store is opened: for writing, or only to read what it holds when it cannot take writes
// (a read-only folder, a full disk, a lock held by another program). Immutable reads the main
// file alone, without the lock and shared-memory files a plain read needs to create.
enum class Mode { ReadWrite, ReadOnly, Immutable };

struct Outcome {
    bool ok = false;
    bool damaged = false;   // the file is not a store or fails its check: only then is it moved aside
    std::string why;
};

Outcome Fail(int rc, std::string why) {
    CloseDb();
    int primary = rc & 0xff;
    return {false, primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB, std::move(why)};
}

// Opens the file and reads every row.
Outcome TryOpen(const fs::path& file, Mode mode) {
    auto& s = S();
    s.values.clear();
    int flags = mode == Mode::ReadWrite ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY;
    std::string name = file.string();
    if (mode == Mode::Immutable) {
        flags |= SQLITE_OPEN_URI;
        name = "file:" + name + "?immutable=1";
        // A path holding '?' or '#' would end the URI's path early; such a store is only read plainly.
        if (file.string().find_first_of("?#%") != std::string::npos) return {false, false, "unusual file name"};
    }
    int rc = sqlite3_open_v2(name.c_str(), &s.db, flags, nullptr);
    if (rc != SQLITE_OK) return Fail(rc, s.db ? sqlite3_errmsg(s.db) : sqlite3_errstr(rc));
    sqlite3_busy_timeout(s.db, 2000);
    std::string why;
    if (mode == Mode::ReadWrite &&
        (!Exec(s.db, "PRAGMA journal_mode=WAL", &rc, &why) || !Exec(s.db, "PRAGMA synchronous=NORMAL", &rc, &why) ||
         !Exec(s.db, "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY, type INTEGER NOT NULL, "
                     "ival INTEGER, fval REAL, sval TEXT)",
               &rc, &why)))
        return Fail(rc, why);
    sqlite3_stmt* check = nullptr;
    rc = sqlite3_prepare_v2(s.db, "PRAGMA quick_check", -1, &check, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(check);
    if (rc != SQLITE_ROW) {
        why = sqlite3_errmsg(s.db);
        sqlite3_finalize(check);
        return Fail(rc, why);
    }
    auto* verdict = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
    why = verdict ? verdict : "";
    sqlite3_finalize(check);
    if (why != "ok") return Fail(SQLITE_CORRUPT, "integrity check: " + why);
    sqlite3_stmt* q = nullptr;
    rc = sqlite3_prepare_v2(s.db, "SELECT key, type, ival, fval, sval FROM prefs", -1, &q, nullptr);
    if (rc != SQLITE_OK) {
        // A store only read may lack the table (nothing was ever saved): nothing to read.
        if (mode != Mode::ReadWrite && std::string(sqlite3_errmsg(s.db)).find("no such table") != std::string::npos)
            return {true, false, {}};
        return Fail(rc, sqlite3_errmsg(s.db));
    }
    int keyless = 0;
    while ((rc = sqlite3_step(q)) == SQLITE_ROW) {
        // SQLite lets a text primary key be NULL; such a row names nothing we could read.
        auto* k = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
        if (!k) {
            ++keyless;
            continue;
        }
        std::string key = k;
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
    if (rc != SQLITE_DONE) return Fail(rc, sqlite3_errmsg(s.db));
    if (keyless > 0)
        Log::Warning("preferences store " + file.string() + ": skipped " + std::to_string(keyless) +
                     " row(s) without a key");
    if (mode != Mode::ReadWrite) return {true, false, {}};
    rc = sqlite3_prepare_v2(s.db,
                            "INSERT INTO prefs (key, type, ival, fval, sval) VALUES (?1, ?2, ?3, ?4, ?5) "
                            "ON CONFLICT(key) DO UPDATE SET type=?2, ival=?3, fval=?4, sval=?5",
                            -1, &s.upsert, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(s.db, "DELETE FROM prefs WHERE key=?1", -1, &s.remove, nullptr);
    if (rc != SQLITE_OK) return Fail(rc, sqlite3_errmsg(s.db));
    return {true, false, {}};
}

std::string Stamp() {
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

// Moves a damaged store and its journal files aside. False (and said so) when the store itself
// could not be moved: then it stays where it is, untouched.
bool MoveAside(const fs::path& file, const std::string& damage) {
    fs::path aside = file;
    aside += ".corrupt-" + Stamp();
    for (const char* suffix : {"", "-wal", "-shm"}) {
        fs::path from = file;
        from += suffix;
        fs::path to = aside;
        to += suffix;
        std::error_code ec;
        if (!fs::exists(from, ec)) continue;
        fs::rename(from, to, ec);
        if (ec && *suffix == 0) {
            Log::Error("preferences store " + file.string() + " is damaged (" + damage +
                       ") and could not be moved aside: " + ec.message() + "; it is left as it is and settings last "
                       "for this run only");
            return false;
        }
    }
    Log::Warning("preferences store " + file.string() + " is damaged (" + damage + "); moved aside as " +
                 aside.string() + " and started fresh");
    return true;
}

void Put(std::string_view key, Prefs::Value v) {
    auto& s = S();
    std::string k(key);
    s.values[k] = v;
    s.dirty[k] = std::move(v);
}

}  // namespace

bool Prefs::Open(const fs::path& file) {
    auto& s = S();
    Close();
    s.file = file;
    s.dirty.clear();
    s.clearAll = false;
    s.readOnly.clear();
    s.unwritableSaid = false;
    std::error_code ec;
    if (file.has_parent_path()) {
        const fs::path dir = file.parent_path();
        if (fs::exists(dir, ec) && !fs::is_directory(dir, ec)) {
            s.readOnly = "the data folder " + dir.string() + " is a file, not a folder";
            Log::Error("preferences store " + file.string() + " cannot be opened: " + s.readOnly +
                       "; settings last for this run only");
            s.unwritableSaid = true;
            return false;
        }
        fs::create_directories(dir, ec);
    }
    Outcome o = TryOpen(file, Mode::ReadWrite);
    if (o.ok) return true;
    if (o.damaged) {
        if (!MoveAside(file, o.why)) {
            s.readOnly = "the damaged store could not be moved aside";
            return false;
        }
        o = TryOpen(file, Mode::ReadWrite);
        if (o.ok) return true;
        s.readOnly = o.why;
        Log::Error("preferences store " + file.string() + " cannot be created (" + o.why +
                   "); settings last for this run only");
        s.unwritableSaid = true;   // that line says it all; saves fail quietly from here on
        return false;
    }
    // Locked, full, read-only or missing permissions: the store is sound, so it is never moved;
    // what it holds is read if at all possible and left on disk as it is.
    s.readOnly = o.why;
    bool exists = fs::exists(file, ec);
    if (exists && (TryOpen(file, Mode::ReadOnly).ok || TryOpen(file, Mode::Immutable).ok)) {
        Log::Error("preferences store " + file.string() + " cannot be written (" + o.why +
                   "); its settings are read as they are and changes last for this run only");
        return false;
    }
    Log::Error("preferences store " + file.string() + " cannot be " + (exists ? "opened" : "created") + " (" + o.why +
               "); " + (exists ? "it is left as it is and " : "") + "settings last for this run only");
    s.unwritableSaid = !exists;   // nothing to keep or lose: saves fail quietly from here on
    return false;
}

void Prefs::Close() {
    auto& s = S();
    s.closing = true;
    Save();
    s.closing = false;
    s.dirty.clear();
    s.clearAll = false;
    CloseDb();
}

bool Prefs::isOpen() { return S().db != nullptr; }
bool Prefs::isWritable() { return S().upsert != nullptr; }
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

bool Prefs::HasKey(std::string_view key) { return S().values.count(key) > 0; }

void Prefs::DeleteKey(std::string_view key) {
    auto& s = S();
    auto it = s.values.find(key);
    if (it == s.values.end()) return;
    s.values.erase(it);
    s.dirty[std::string(key)] = std::nullopt;
}

void Prefs::DeleteAll() {
    auto& s = S();
    s.values.clear();
    s.dirty.clear();
    s.clearAll = true;
}

bool Prefs::Save() {
    auto& s = S();
    if (s.dirty.empty() && !s.clearAll) return true;
    auto failed = [&](const std::string& why) {
        Log::Warning("preferences store " + s.file.string() + ": save failed (" + why + "); " +
                     std::to_string(s.dirty.size() + (s.clearAll ? 1 : 0)) + " change(s) " +
                     (s.closing ? "lost at close" : "kept for the next save"));
        // SQLite may already have rolled back (a full disk does); only an open transaction is undone.
        if (s.db && !sqlite3_get_autocommit(s.db)) Exec(s.db, "ROLLBACK");
        return false;   // the changes stay pending for the next save
    };
    if (!s.db || !s.upsert) {
        // Nothing can change while the run lasts: one line says so, later saves fail quietly.
        if (s.unwritableSaid) return false;
        s.unwritableSaid = true;
        return failed(s.readOnly.empty() ? "the store is not open" : s.readOnly);
    }
    std::string why;
    if (!Exec(s.db, "BEGIN IMMEDIATE", nullptr, &why)) return failed(why);
    bool ok = true;
    if (s.clearAll) ok = Exec(s.db, "DELETE FROM prefs", nullptr, &why);
    for (auto& [key, v] : s.dirty) {
        if (!ok) break;
        sqlite3_stmt* st = v ? s.upsert : s.remove;
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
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
        if (!ok) why = sqlite3_errmsg(s.db);
    }
    if (!ok || !Exec(s.db, "COMMIT", nullptr, &why)) return failed(why);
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

const std::map<std::string, Prefs::Value, std::less<>>& Prefs::All() { return S().values; }
int64_t Prefs::saveCount() { return S().saves; }

}  // namespace km
