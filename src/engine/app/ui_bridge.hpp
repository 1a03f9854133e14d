#pragma once
// Connects window events the interface needs (typed text, the mouse wheel) to the toolkit.
namespace km {
void InstallUiBridge();
}
