#pragma once
// Writes an old-save fixture (tests/state/fixtures/old_saves/NAME: key to integer, number or text;
// keys starting with "_" are notes) into the open preferences store.
#include <string>

namespace statetest {

void LoadOldSave(const std::string& folder, const std::string& name);

}  // namespace statetest
