// Files a project is made of (the project itself, its includes, OBJ meshes) read with limits:
// a regular file only, refused in one line before any read that could block (a FIFO, a
// terminal) or never end (/dev/zero, a folder), and no larger than its kind allows, so that
// a wrong name costs a message, never the memory of the machine or a hang.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace halvik {

// The largest file of each kind that is read (docs/project-format.md says so to authors).
inline constexpr size_t kProjectFileLimit = size_t(64) << 20;  // a project stream
inline constexpr size_t kTextProjectLimit = size_t(4) << 20;   // a text project
inline constexpr size_t kIncludeFileLimit = size_t(4) << 20;   // an included or text file
inline constexpr size_t kObjFileLimit = size_t(512) << 20;     // an OBJ mesh

// Reads the whole regular file at path into bytes. On failure returns false and reason says
// why, without the name ("it is a folder", "it is not a regular file (a device, a FIFO or a
// socket)", "it is larger than 4 MB", or the system's reason).
bool readInputFile(const std::string& path, size_t limit, std::string& bytes, std::string& reason);

// The limit as messages say it ("16 MB").
std::string sizeLimitText(size_t limit);

}  // namespace halvik
