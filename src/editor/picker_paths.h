#pragma once
// The sound file picker's path logic: what its drive box, folder tree and file list
// show for a folder. No window: the picker (gui/file_picker_window.h) only displays it.
#include <string>
#include <vector>

namespace vornak {

// Names of the plain, visible files of `folder` whose extension is ".wav" in any
// case, sorted as a user expects (case-insensitively). A missing or unreadable
// folder gives an empty list.
std::vector<std::string> ListWavFiles(const std::string& folder);

// Names of the visible folders inside `folder`, sorted case-insensitively; a missing
// or unreadable folder gives none.
std::vector<std::string> SubFolders(const std::string& folder);

// `folder` without its trailing separators (a root keeps its one separator).
std::string FolderWithoutSeparator(const std::string& folder);

// The drive (Windows) or the file system's root that `path` lives on.
std::string DriveOf(const std::string& path);

// Components of an absolute folder path, the root first (with its separator).
std::vector<std::string> FolderChain(const std::string& folder);

// `name` inside `folder`, with one separator between them.
std::string PathInFolder(const std::string& folder, const std::string& name);

}  // namespace vornak
