// GlslProgram: a linked vertex and fragment program as a move-only value that deletes what it
// owns, with its uniform locations looked up once; and building one from two sources, with
// the driver's messages read into diagnostics (line and column of the fragment body, as the
// body's author counts them: the prelude ends with a `#line`).
//
// Programs are built when a project loads, never while frames are drawn.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/value_types.h"

namespace halvik {

// One message of the driver about a shader. line 0: the driver named no line; column 0: no
// column.
struct ShaderDiagnostic {
  int32_t line = 0;
  int32_t column = 0;
  std::string message;
  // The column counts the line as the driver's preprocessor passed it on, with every run of
  // spaces and tabs made one (Mesa): columnInText finds it in the text as written.
  bool spacesCollapsed = false;
};

// Reads the messages of a compile log. Understands the usual forms, "0:12(7): error: ..."
// (Mesa), "0(12) : error C0000: ..." and "ERROR: 0:12: ..."; a line of any other form is a
// message without a line. Warnings are left out when the log has errors.
std::vector<ShaderDiagnostic> parseShaderLog(std::string_view log);

// A macro the prelude defines over a name the text may use, and by how many characters it
// makes that name longer.
struct MacroGrowth {
  std::string_view name;
  int32_t grows = 0;
};

// The column (from 1) in line `line` (from 1) of text of a column counted with every run of
// spaces and tabs as one and the macros expanded; the column itself when the line is not
// there.
int32_t columnInText(std::string_view text, int32_t line, int32_t collapsedColumn,
                     std::span<const MacroGrowth> macros = {});

// Why a program could not be built.
struct ProgramBuildError {
  std::string stage;  // "vertex shader", "fragment shader" or "program"
  std::vector<ShaderDiagnostic> diagnostics;
  // The first diagnostic as one line: "12:7: error: ..." (its place first when it has one).
  std::string summary() const;
};

class GlslProgram {
 public:
  GlslProgram() = default;
  ~GlslProgram();
  GlslProgram(GlslProgram&& other) noexcept;
  GlslProgram& operator=(GlslProgram&& other) noexcept;
  GlslProgram(const GlslProgram&) = delete;
  GlslProgram& operator=(const GlslProgram&) = delete;

  // Compiles both sources and links them; false with error filled when either fails (the
  // program is then empty).
  bool build(const std::string& vertexSource, const std::string& fragmentSource,
             ProgramBuildError& error);

  bool linked() const { return program_ != 0; }
  uint32_t name() const { return program_; }
  // glUseProgram; nothing when not linked.
  void use() const;

  // The location of a uniform, -1 when the program has none of that name (GL ignores -1).
  // Looked up once per name.
  int32_t location(const char* uniform) const;

  void set(const char* uniform, int32_t v) const;
  void set(const char* uniform, float v) const;
  void set(const char* uniform, Float2 v) const;
  void set(const char* uniform, Float3 v) const;
  void set(const char* uniform, Float4 v) const;
  void setColour(const char* uniform, Color c) const;  // each byte / 255
  void setMatrix3(const char* uniform, const float* columnMajor) const;
  void setMatrix4(const char* uniform, const float* columnMajor) const;
  void setVectors3(const char* uniform, const Float3* values, int32_t count) const;

 private:
  void release();

  uint32_t program_ = 0;
  mutable std::map<std::string, int32_t, std::less<>> locations_;
};

}  // namespace halvik
