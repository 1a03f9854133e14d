// The headless driver's script reader: every line split into words and checked against the
// verbs the game registers, as before a run; no step is run.
#include <cstdint>
#include <string>

#include "engine/app/driver.hpp"
#include "engine/app/input_bridge.hpp"
#include "engine/core/log.hpp"
#include "engine/ui/ui.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    km::Log::quietStderr = true;
    km::Driver::RegisterBasicVerbs();
    km::Ui::RegisterScriptVerbs();
    km::InstallInputBridge();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)km::Driver::CheckText(std::string(reinterpret_cast<const char*>(data), size), "fuzz", false);
    return 0;
}
