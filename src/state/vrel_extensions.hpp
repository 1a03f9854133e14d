#pragma once
// Small shared helpers beside the game state: chapter names, analytics parameter lists, pictures
// from the built-in resources, and text files in the data folder's "SaveFile" folder.
#include <string>
#include <string_view>

namespace km { class Image; }

struct VrelExtensions {
    // Appends key, then value, to a flat list of analytics parameters; nothing without a list.
    template <class List, class K, class V>
    static void AddKVP(List* list, K&& key, V&& value) {
        if (!list) return;
        list->emplace_back(std::forward<K>(key));
        list->emplace_back(std::forward<V>(value));
    }
    // True for a chapter with an unlocked setting that reads 1; false for "License" and others.
    static bool IsChapterNameUnlocked(std::string_view chapterName);
    // Short analytics code of a chapter ("lt", "pg", ...); empty for anything else.
    static std::string GetShortChapterNameForFA(std::string_view chapterName);
    // Gives the image the whole picture assets/resources/<name>.png. False (logged, the image
    // unchanged) when there is no such picture or the name leaves that folder.
    static bool ApplySpriteFromResources(km::Image& image, std::string_view name);
};

struct VrelHandleTextFile {
    // Replaces the whole file; false when the name is not a plain file name or the write fails.
    static bool WriteFile(std::string_view filename, std::string_view data);
    // The file's content, or the empty text when it does not exist or the name is unsafe.
    static std::string ReadFile(std::string_view filename);
};
