// The author's values as uniforms (see author_values.h).
#include "shading/author_values.h"

namespace halvik {

// Holds the two ends of the author's uniforms: the declarations that go into a shader's source and
// the upload of their values into the built program. The names in both must match, since
// GlslProgram silently skips a uniform the program lacks.
const std::vector<std::string>& authorUniformDeclarations() {
  static const std::vector<std::string> declarations = {
      "float param0", "float param1", "float param2", "float param3",
      "vec4 vector0", "vec4 vector1", "vec4 colour0", "vec4 colour1"};
  return declarations;
}

void uploadAuthorUniforms(const GlslProgram& program, const AuthorUniforms& values) {
  static constexpr const char* kParams[] = {"param0", "param1", "param2", "param3"};
  static constexpr const char* kVectors[] = {"vector0", "vector1"};
  static constexpr const char* kColours[] = {"colour0", "colour1"};
  // The setters write to the program in use, so program.use() comes first. The operator pointers
  // are followed unchecked and must be set.
  for (size_t i = 0; i < 4; ++i) program.set(kParams[i], values.params[i]->value());
  for (size_t i = 0; i < 2; ++i) program.set(kVectors[i], values.vectors[i]->value());
  for (size_t i = 0; i < 2; ++i) program.setColour(kColours[i], values.colours[i]->value());
}

}  // namespace halvik
