// The one-pass OBJ importer gives what the line-stream importer before it gave, byte for
// byte: the stored scene as the stream writes it, the warnings and the errors, on the repo's
// sculpture, on a large generated file with every kind of statement and corner, and on a
// table of broken lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "graph/stream_reader.h"
#include "obj_import_reference.h"
#include "project/input_file.h"
#include "project/obj_import.h"

namespace halvik {
namespace {

struct Imported {
  bool ok = false;
  std::vector<uint8_t> bytes;
  std::string error;
  std::vector<std::string> warnings;
};

template <class Import>
Imported import(const std::string& text, Import&& importer) {
  Imported out;
  StoredScene scene;
  out.ok = importer(text, "mesh.obj", scene, out.error, &out.warnings);
  if (out.ok) {
    StreamWriter writer;
    writeStoredScene(writer, scene);
    out.bytes = writer.take();
  }
  return out;
}

void expectSame(const std::string& text, const char* what) {
  const Imported now = import(text, importObj);
  const Imported before = import(text, obj_reference::importObjReference);
  EXPECT_EQ(now.ok, before.ok) << what;
  EXPECT_EQ(now.error, before.error) << what;
  EXPECT_EQ(now.warnings, before.warnings) << what;
  EXPECT_EQ(now.bytes.size(), before.bytes.size()) << what;
  EXPECT_TRUE(now.bytes == before.bytes) << what << ": the scenes differ";
}

// A sphere of rings, written as modelling programs do and as they should not: objects and
// groups, v/vt/vn, v//vn, v/vt and bare corners, negative indices, coloured positions (some
// outside 0 to 1), weights, a signed and exponent number, comments, CRLF and tabs, quads,
// triangle fans at the poles, a cap of many corners, a face without area, an empty group.
std::string generatedSphere(int rings, int segments) {
  std::ostringstream obj;
  obj.precision(7);
  obj << "# generated\r\nmtllib none.mtl\r\n";
  const auto point = [&](int ring, int segment) {
    const double theta = std::numbers::pi * ring / rings;
    const double phi = 2 * std::numbers::pi * segment / segments;
    return std::array<double, 3>{std::sin(theta) * std::cos(phi), std::cos(theta),
                                 std::sin(theta) * std::sin(phi)};
  };
  for (int r = 0; r <= rings; ++r) {
    for (int s = 0; s < segments; ++s) {
      const auto p = point(r, s);
      obj << "v\t" << p[0] << ' ' << p[1] << ' ' << p[2];
      if ((r + s) % 7 == 0)
        obj << ' ' << (s % 3) * 0.6 << " 0.5 " << r * 1e-2;
      else if ((r + s) % 11 == 0)
        obj << " 1";
      obj << ((r & 1) ? "\r\n" : "\n");
      obj << "vn " << p[0] << ' ' << p[1] << ' ' << p[2] << "  # unit\n";
      obj << "vt " << double(s) / segments << ' ' << double(r) / rings << '\n';
    }
  }
  obj << "v +1.5e0 0 -0\ng empty\no shell\n";
  const auto at = [&](int r, int s) { return r * segments + (s % segments) + 1; };
  for (int r = 0; r < rings; ++r) {
    if (r == rings / 2) obj << "g belt\ns 1\nusemtl stone\n";
    for (int s = 0; s < segments; ++s) {
      const int a = at(r, s), b = at(r + 1, s), c = at(r + 1, s + 1), d = at(r, s + 1);
      switch ((r * 3 + s) % 4) {
        case 0:
          obj << "f " << a << '/' << a << '/' << a << ' ' << b << '/' << b << '/' << b << ' ' << c
              << '/' << c << '/' << c << ' ' << d << '/' << d << '/' << d << '\n';
          break;
        case 1:
          obj << "f " << a << "//" << a << ' ' << b << "//" << b << ' ' << c << "//" << c << '\n'
              << "f " << a << ' ' << c << ' ' << d << '\n';
          break;
        case 2:
          obj << "f " << a << '/' << a << ' ' << b << '/' << b << ' ' << c << '/' << c << ' ' << d
              << '/' << d << '\n';
          break;
        default:  // negative indices, counted back from the positions written so far
          obj << "f " << a - 1 - (rings + 1) * segments - 1 << ' ' << b << ' ' << c << '\n';
      }
    }
  }
  obj << "o cap\nf";
  for (int s = segments - 1; s >= 0; --s) obj << ' ' << at(rings / 3, s);
  obj << "\nf 1 1 2 2 1\nl 1 2\np 3\nf 1/1/1 2/2/2 3/3/3";  // no newline at the end
  return obj.str();
}

TEST(ObjImportSame, OnTheSculpture) {
  const char* dir = std::getenv("HALVIK_SOURCE_DIR");
  const std::filesystem::path path =
      std::filesystem::path(dir != nullptr ? dir : ".") / "content/sculpture.obj";
  std::string text, reason;
  ASSERT_TRUE(readInputFile(path.string(), kObjFileLimit, text, reason)) << reason;
  expectSame(text, "content/sculpture.obj");
}

TEST(ObjImportSame, OnALargeGeneratedFile) {
  const std::string text = generatedSphere(120, 160);
  ASSERT_GT(text.size(), 1u << 20);
  expectSame(text, "the generated sphere");
  const Imported now = import(text, importObj);
  ASSERT_TRUE(now.ok) << now.error;
  EXPECT_FALSE(now.warnings.empty());  // the clamped colour and the flat face
}

TEST(ObjImportSame, OnBrokenAndOddLines) {
  const char* cases[] = {
      "",
      "# only a comment\n",
      "\xEF\xBB\xBFv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n",
      "v 0 0 0\nv 1 0 0\nv 0 1 0\n",
      "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4\n",
      "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2\n",
      "v 0 0\n",
      "v 0 0 zero\n",
      "v 0 0 nan\n",
      "v 0 0 1e99\n",
      "vn 0 0\n",
      "vt 0 0 0 0\n",
      "vt\t0.5\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/1 2/1 3/2\n",
      "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1//1 2 3\n",
      "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/x 2 3\n",
      "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\n",
      "v 0 0 0\nv 1 0 0\nv 0 1 0\nf -4 1 2\n",
      "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/1/1/1 2 3\n",
      "v 0 0 0\nv 1 0 0\nv 2 0 0\nf 1 2 3\n",
      "v 0 0 0 # a \0 after a comment\nv 1 0 0\nv 0 1 0\nf 1 2 3\n",
      "v 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\nf 1 2 3\r\n\r\n",
      "v 0 0 0\fv 1 0 0\n",
      "o a\no b\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\ng\nf 3 2 1\n",
      "v 0 0 0 2 -1 0.5\nv 1 0 0\nv 0 1 0\nf 1 2 3\n",
  };
  for (const char* text : cases) expectSame(text, text);
  // NUL bytes inside the text (the C strings above end at theirs).
  expectSame(std::string("v 0 0 0\n\0v 1 0 0\n", 18), "a NUL at a line's start");
  expectSame(std::string("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3 # \0\n", 35), "a NUL in a comment");
}

}  // namespace
}  // namespace halvik
