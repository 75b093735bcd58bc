// SPDX-License-Identifier: MIT
// The export set as src/api/exports.txt gives it (path from the build: MIREL_EXPORTS_TXT).
#pragma once
#include <cstddef>
#include <map>
#include <string>

// Each exported name with its number of 32-bit arguments; empty when the file cannot be read.
std::map<std::string, size_t> ReadExportList();
