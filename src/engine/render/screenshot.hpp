#pragma once
// Screenshots: the current contents of the render surface written as a PNG file.
#include <cstdint>
#include <filesystem>
#include <vector>

namespace km {

class RenderDevice;

// RGBA8 pixels, top row first. False (logged) when the file cannot be written.
bool WritePng(const std::filesystem::path& path, int width, int height, const std::vector<uint8_t>& rgba);
// Reads back what the device shows now and writes it.
bool SaveScreenshot(RenderDevice& device, const std::filesystem::path& path);

}  // namespace km
