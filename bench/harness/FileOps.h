// Whole-file helpers of the harness.
#pragma once

#include <string>

bool ReadWholeFile(const std::string& path, std::string& data);
// -1 when the file cannot be looked at.
long long FileSize(const std::string& path);
bool FileExists(const std::string& path);
bool FilesEqual(const std::string& a, const std::string& b);
bool MakeDirectory(const std::string& path);
