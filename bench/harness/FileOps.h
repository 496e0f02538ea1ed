// Whole-file helpers of the harness.
#pragma once

#include <functional>
#include <string>

bool ReadWholeFile(const std::string& path, std::string& data);
// -1 when the file cannot be looked at.
long long FileSize(const std::string& path);
bool FileExists(const std::string& path);
bool FilesEqual(const std::string& a, const std::string& b);
bool MakeDirectory(const std::string& path);
// Replaces path as durably as VornTAG's Write does: save writes a temporary file in the same
// folder, which is flushed and renamed over path, and then the folder is flushed.
bool SaveDurably(const std::string& path, const std::function<bool(const std::string&)>& save);
