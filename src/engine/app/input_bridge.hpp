#pragma once
// Connects the input state to the frame loop and the headless driver.
namespace km {
void InstallInputBridge();
}
