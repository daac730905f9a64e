// Building GLSL programs and reading the driver's messages (see glsl_program.h).
#include "shading/glsl_program.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <span>
#include <utility>

#include "platform/gl.h"

namespace halvik {

namespace {

// Digits at s[p...]: their value, p moved past them; -1 without digits.
int32_t readNumber(std::string_view s, size_t& p) {
  // A parsed number is at least 0, so -1 cannot be confused with one.
  if (p >= s.size() || !std::isdigit(static_cast<unsigned char>(s[p]))) return -1;
  int64_t v = 0;
  while (p < s.size() && std::isdigit(static_cast<unsigned char>(s[p]))) {
    // The clamp keeps v within INT32_MAX before the next multiplication, so it cannot overflow;
    // the digits beyond are still consumed, leaving p at the first non-digit.
    v = std::min<int64_t>(v * 10 + (s[p] - '0'), INT32_MAX);
    ++p;
  }
  return int32_t(v);
}

bool consume(std::string_view s, size_t& p, std::string_view text) {
  // Leaves p alone on a mismatch, so a caller can try another form from the same place. p must not
  // exceed s.size(), or substr throws.
  if (s.substr(p, text.size()) != text) return false;
  p += text.size();
  return true;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// One log line in one of the known forms; false when it is none of them.
bool parsePlace(std::string_view line, ShaderDiagnostic& out) {
  size_t p = 0;
  // "ERROR: 0:12: message" / "WARNING: 0:12: message"
  for (std::string_view lead : {"ERROR: ", "WARNING: "}) {
    // A cursor per lead keeps p at 0 for the forms below that start with a number.
    size_t q = 0;
    if (!consume(line, q, lead)) continue;
    // Once a lead has matched, a failure is final: the other forms start with a digit.
    if (readNumber(line, q) < 0 || !consume(line, q, ":")) return false;
    const int32_t number = readNumber(line, q);
    if (number < 0 || !consume(line, q, ":")) return false;
    out.line = number;
    out.message = std::string(lead == "ERROR: " ? "error: " : "warning: ") +
                  std::string(trimmed(line.substr(q)));
    return true;
  }
  if (readNumber(line, p) < 0) return false;
  if (consume(line, p, ":")) {
    // "0:12(7): message"
    const int32_t number = readNumber(line, p);
    if (number < 0) return false;
    out.line = number;
    if (consume(line, p, "(")) {
      // Without digits readNumber gives -1, which becomes 0, the value for no column.
      out.column = std::max(0, readNumber(line, p));
      out.spacesCollapsed = true;
      // out may be half filled here; parseShaderLog replaces the whole diagnostic on false.
      if (!consume(line, p, ")")) return false;
    }
    if (!consume(line, p, ":")) return false;
    out.message = std::string(trimmed(line.substr(p)));
    return true;
  }
  if (consume(line, p, "(")) {
    // "0(12) : message"
    const int32_t number = readNumber(line, p);
    if (number < 0 || !consume(line, p, ")")) return false;
    while (p < line.size() && line[p] == ' ') ++p;
    if (!consume(line, p, ":")) return false;
    out.line = number;
    out.message = std::string(trimmed(line.substr(p)));
    return true;
  }
  return false;
}

bool isWarning(const ShaderDiagnostic& d) {
  // Looks at the start alone, so an error that mentions a warning further on still counts as an
  // error. The place is already cut off by parsePlace.
  return d.message.rfind("warning", 0) == 0 || d.message.rfind("WARNING", 0) == 0;
}

std::string infoLog(uint32_t object, bool program) {
  GLint length = 0;
  if (program) {
    gl::glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
  } else {
    gl::glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
  }
  // The length GL reports includes the terminating null, so 1 means an empty log.
  if (length <= 1) return {};
  std::string log(size_t(length), '\0');
  if (program) {
    gl::glGetProgramInfoLog(object, length, nullptr, log.data());
  } else {
    gl::glGetShaderInfoLog(object, length, nullptr, log.data());
  }
  // Drops the terminator, and whatever follows it if the driver wrote less than it announced.
  log.resize(std::char_traits<char>::length(log.c_str()));
  return log;
}

// A compiled shader, or 0 with the error filled.
uint32_t compileShader(GLenum kind, const std::string& source, const char* stage,
                       ProgramBuildError& error) {
  const uint32_t shader = gl::glCreateShader(kind);
  const char* text = source.c_str();
  // GL copies the text during this call, so source need not outlive it; null lengths mean the
  // string ends at its null.
  gl::glShaderSource(shader, 1, &text, nullptr);
  gl::glCompileShader(shader);
  GLint compiled = GL_FALSE;
  gl::glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  if (compiled == GL_TRUE) return shader;
  error.stage = stage;
  // The log has to be read before the shader is deleted. On success the caller owns the shader.
  error.diagnostics = parseShaderLog(infoLog(shader, false));
  gl::glDeleteShader(shader);
  return 0;
}

}  // namespace

std::vector<ShaderDiagnostic> parseShaderLog(std::string_view log) {
  std::vector<ShaderDiagnostic> all;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    if (end == std::string_view::npos) end = log.size();
    // Trimming also removes the '\r' of logs with Windows line ends.
    const std::string_view line = trimmed(log.substr(start, end - start));
    // For a last line without '\n' this is log.size() + 1, which ends the loop.
    start = end + 1;
    if (line.empty()) continue;
    ShaderDiagnostic d;
    if (!parsePlace(line, d)) d = ShaderDiagnostic{0, 0, std::string(line)};
    all.push_back(std::move(d));
  }
  std::vector<ShaderDiagnostic> errors;
  for (const ShaderDiagnostic& d : all) {
    if (!isWarning(d)) errors.push_back(d);
  }
  // A log of nothing but warnings is returned whole, so a failed build still has something to
  // show.
  return errors.empty() ? all : errors;
}

int32_t columnInText(std::string_view text, int32_t line, int32_t collapsedColumn,
                     std::span<const MacroGrowth> macros) {
  if (line < 1 || collapsedColumn < 1) return collapsedColumn;
  size_t p = 0;
  for (int32_t l = 1; l < line; ++l) {
    const size_t next = text.find('\n', p);
    if (next == std::string_view::npos) return collapsedColumn;
    p = next + 1;
  }
  // On the last line find gives npos, the largest size_t, so min picks the end of the text.
  const size_t end = std::min(text.find('\n', p), text.size());
  const auto identifier = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
  };
  // Walks the line as the preprocessor gave it on: a run of spaces or tabs counts one, a
  // macro of the prelude as long as what it became.
  int32_t counted = 0;
  for (size_t q = p; q < end; ++q) {
    const bool space = text[q] == ' ' || text[q] == '\t';
    // The first blank of a run was counted; the rest advance q but not counted.
    if (space && q > p && (text[q - 1] == ' ' || text[q - 1] == '\t')) continue;
    // Tests a name where an identifier starts, so "main" inside "domain" or "main2" is not taken
    // for the macro.
    if (identifier(text[q]) && (q == p || !identifier(text[q - 1]))) {
      size_t word = q;
      while (word < end && identifier(text[word])) ++word;
      const std::string_view name = text.substr(q, word - q);
      const auto macro = std::find_if(macros.begin(), macros.end(),
                                      [&](const MacroGrowth& m) { return m.name == name; });
      if (macro != macros.end()) {
        const int32_t length = int32_t(name.size()) + macro->grows;
        // A column inside the expansion maps to the first character of the name. In "void main()
        // {" with main growing by 6, counted is 5 before the name and the expansion is 10 long, so
        // columns 6 to 15 all give 6; column 16, the "(", gives 10.
        if (collapsedColumn <= counted + length) return int32_t(q - p) + 1;
        counted += length;
        // The loop's ++q then lands on the character just after the name.
        q = word - 1;
        continue;
      }
    }
    if (++counted == collapsedColumn) return int32_t(q - p) + 1;
  }
  // The column lies past the end of the line, so it is returned as it came.
  return collapsedColumn;
}

std::string ProgramBuildError::summary() const {
  if (diagnostics.empty()) return stage + ": failed (the driver gave no message)";
  const ShaderDiagnostic& d = diagnostics.front();
  std::string text;
  if (d.line > 0) {
    text = std::to_string(d.line) + ":";
    if (d.column > 0) text += std::to_string(d.column) + ":";
    text += " ";
  }
  return text + d.message;
}

GlslProgram::~GlslProgram() {
  release();
}

// The source is left with program 0, so its destructor has nothing to delete.
GlslProgram::GlslProgram(GlslProgram&& other) noexcept
    : program_(std::exchange(other.program_, 0)), locations_(std::move(other.locations_)) {}

GlslProgram& GlslProgram::operator=(GlslProgram&& other) noexcept {
  // Without this test, assigning an object to itself would delete its program first.
  if (this != &other) {
    release();
    program_ = std::exchange(other.program_, 0);
    locations_ = std::move(other.locations_);
  }
  return *this;
}

void GlslProgram::release() {
  if (program_ != 0) gl::glDeleteProgram(program_);
  program_ = 0;
  // Locations belong to one linked program; kept for the next, they could address the wrong
  // uniforms.
  locations_.clear();
}

bool GlslProgram::build(const std::string& vertexSource, const std::string& fragmentSource,
                        ProgramBuildError& error) {
  // The old program goes first and program_ is set again only after a successful link, so each
  // failure leaves the object empty.
  release();
  const uint32_t vertex = compileShader(GL_VERTEX_SHADER, vertexSource, "vertex shader", error);
  if (vertex == 0) return false;
  const uint32_t fragment =
      compileShader(GL_FRAGMENT_SHADER, fragmentSource, "fragment shader", error);
  if (fragment == 0) {
    // The fragment shader failed and is already deleted; the vertex shader is still owned here.
    gl::glDeleteShader(vertex);
    return false;
  }
  const uint32_t program = gl::glCreateProgram();
  gl::glAttachShader(program, vertex);
  gl::glAttachShader(program, fragment);
  // The shaders go with the program.
  gl::glDeleteShader(vertex);
  gl::glDeleteShader(fragment);
  gl::glLinkProgram(program);
  GLint linked = GL_FALSE;
  gl::glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (linked != GL_TRUE) {
    error.stage = "program";
    error.diagnostics = parseShaderLog(infoLog(program, true));
    gl::glDeleteProgram(program);
    return false;
  }
  program_ = program;
  return true;
}

void GlslProgram::use() const {
  if (program_ != 0) gl::glUseProgram(program_);
}

int32_t GlslProgram::location(const char* uniform) const {
  if (program_ == 0) return -1;
  // The map's std::less<> allows the lookup by string_view, without building a std::string on each
  // call.
  if (const auto at = locations_.find(std::string_view(uniform)); at != locations_.end()) {
    return at->second;
  }
  const int32_t found = gl::glGetUniformLocation(program_, uniform);
  // A -1 is stored too, so a uniform the linker removed is asked for once.
  locations_.emplace(uniform, found);
  return found;
}

void GlslProgram::set(const char* uniform, int32_t v) const {
  // glUniform writes to the program in use, not to program_, so use() must come before any setter.
  if (const int32_t at = location(uniform); at >= 0) gl::glUniform1i(at, v);
}
void GlslProgram::set(const char* uniform, float v) const {
  if (const int32_t at = location(uniform); at >= 0) gl::glUniform1f(at, v);
}
void GlslProgram::set(const char* uniform, Float2 v) const {
  if (const int32_t at = location(uniform); at >= 0) gl::glUniform2f(at, v.x, v.y);
}
void GlslProgram::set(const char* uniform, Float3 v) const {
  if (const int32_t at = location(uniform); at >= 0) gl::glUniform3f(at, v.x, v.y, v.z);
}
void GlslProgram::set(const char* uniform, Float4 v) const {
  if (const int32_t at = location(uniform); at >= 0) gl::glUniform4f(at, v.x, v.y, v.z, v.w);
}
void GlslProgram::setColour(const char* uniform, Color c) const {
  set(uniform,
      Float4{float(c.r / 255.0), float(c.g / 255.0), float(c.b / 255.0), float(c.a / 255.0)});
}
void GlslProgram::setMatrix3(const char* uniform, const float* columnMajor) const {
  if (const int32_t at = location(uniform); at >= 0) {
    // GL_FALSE: the nine floats are already in column order and are not transposed.
    gl::glUniformMatrix3fv(at, 1, GL_FALSE, columnMajor);
  }
}
void GlslProgram::setMatrix4(const char* uniform, const float* columnMajor) const {
  if (const int32_t at = location(uniform); at >= 0) {
    gl::glUniformMatrix4fv(at, 1, GL_FALSE, columnMajor);
  }
}
void GlslProgram::setVectors3(const char* uniform, const Float3* values, int32_t count) const {
  // The upload reads the array as consecutive floats from the first x, which holds only if Float3
  // has no padding.
  static_assert(sizeof(Float3) == 3 * sizeof(float));
  // Testing count first also keeps values[0] untouched for an empty array.
  if (const int32_t at = location(uniform); at >= 0 && count > 0) {
    gl::glUniform3fv(at, count, &values[0].x);
  }
}

}  // namespace halvik
