/*
 * Turns typed write requests into queue entries and plays them back into the preference store in
 * the order they were made. The setters only take the lock and append; Update does the writing,
 * and both sites end in the same store, the remote one by way of PrefsPassThrough.
 */
#include "state/prefs_broker.hpp"

#include "engine/core/registry.hpp"
#include "engine/prefs/prefs.hpp"
#include "state/prefs_codec.hpp"

KM_COMPONENT(PrefsBroker) {}

void PrefsBroker::Queue(PrefsData data) {
    std::lock_guard lock(prefsLock);
    prefs.push_back(std::move(data));
}

void PrefsBroker::SetInt(std::string key, int value, bool storeLocal) {
    Queue({DataType::Integer, std::move(key), value, storeLocal ? DataSite::Local : DataSite::Remote});
}
void PrefsBroker::SetFloat(std::string key, float value, bool storeLocal) {
    Queue({DataType::Float, std::move(key), value, storeLocal ? DataSite::Local : DataSite::Remote});
}
void PrefsBroker::SetString(std::string key, std::string value, bool storeLocal) {
    Queue({DataType::String, std::move(key), std::move(value), storeLocal ? DataSite::Local : DataSite::Remote});
}

size_t PrefsBroker::pending() {
    std::lock_guard lock(prefsLock);
    return prefs.size();
}

void PrefsBroker::Update() {
    // Held for the whole drain, so other threads wait to queue. The mutex is not recursive:
    // nothing called from the loop may queue a write or ask for pending().
    std::lock_guard lock(prefsLock);   // released on every path, a failed write included
    while (!prefs.empty()) {
        // Taken off the queue before it is written, so a write that throws is not repeated next
        // frame.
        PrefsData d = std::move(prefs.front());
        prefs.pop_front();
        bool local = d.Site == DataSite::Local;
        switch (d.PrefsType) {
            case DataType::Integer:
                // get_if yields null when the tag and the held type disagree, and the entry is
                // dropped; the setters keep the two in step.
                if (auto* v = std::get_if<int>(&d.Value))
                    local ? km::Prefs::SetInt(d.Key, *v) : PrefsPassThrough::setInt(d.Key, *v);
                break;
            case DataType::Float:
                if (auto* v = std::get_if<float>(&d.Value))
                    local ? km::Prefs::SetFloat(d.Key, *v) : PrefsPassThrough::setFloat(d.Key, *v);
                break;
            case DataType::String:
                if (auto* v = std::get_if<std::string>(&d.Value))
                    local ? km::Prefs::SetString(d.Key, *v) : PrefsPassThrough::setString(d.Key, *v);
                break;
        }
    }
}
