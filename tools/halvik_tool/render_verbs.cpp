// The verbs that compute pixels: bitmap (one bitmap operator on the CPU) and frame (the
// frame at a time, rendered headless, or one operator alone: a scene seen through a default
// camera and light, a render operator as a clip would draw it, a bitmap as a picture). The
// sheet and plot verbs have files of their own.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string_view>
#include <utility>

#include "app/exporter.h"
#include "app/frame_writer.h"
#include "bitmap/bitmap_operator.h"
#include "graph/project_annotations.h"
#include "graph/stream_reader.h"
#include "graph/timeline.h"
#include "halvik_tool/scoped_project.h"
#include "halvik_tool/tool.h"
#include "project/operator_catalog.h"
#include "project/project_file.h"
#include "project/project_text_common.h"
#include "project/track_selection.h"
#include "render/composition.h"
#include "scene/camera.h"
#include "scene/math.h"
#include "scene/mesh.h"
#include "scene/render_state.h"
#include "scene/scene_structure.h"

namespace halvik::tool {

bool writePngOutput(const std::string& path, int width, int height, const uint8_t* rgba,
                    std::ostream& err) {
  std::string error;
  if (writePng(path, width, height, rgba, error)) return true;
  err << "halvik-tool: " << error << "\n";
  return false;
}

namespace {

// The frame of the stream at t, rendered headless as a screenshot is.
// The checked document, when given, is drawn as it stands (with where its text was written,
// for the messages of a shader that does not compile).
int renderFrame(const FrameOptions& options, double t, std::span<const uint8_t> stream,
                std::unique_ptr<StreamDocument> checked) {
  ExportOptions e;
  e.kind = ExportKind::Screenshot;
  e.path = options.output;
  e.at = t;
  e.settings = options.settings;
  e.settings.fullscreen = false;
  e.showProgress = false;
  return runExport(e, makeRunPlan(RunPurpose::Screenshot, e, {}), stream, std::move(checked)) == 0
             ? kOk
             : kInvalidInput;
}

// ---- One bitmap operator on the CPU ----

// Computes the bitmap operator at index (a main-graph index) at time t into pixels; false
// after a one-line message on err.
bool computeBitmap(const ProjectFile& file, const std::string& input, const std::string& name,
                   int32_t index, double t, PixelBuffer& pixels, std::ostream& err) {
  ScopedProject scoped;
  std::string error;
  if (!scoped.load(file.bytes, DisplaySettings{}, error)) {
    err << input << ": " << error << "\n";
    return false;
  }
  // The loader creates the operators in stream order, the loading graph's first.
  const size_t position = file.document->loading.nodes.size() + size_t(index) - 1;
  Operator* op = scoped.project().operators.at(position).get();
  auto* bitmap = dynamic_cast<BitmapOperator*>(op);
  if (bitmap == nullptr) {
    const OperatorClass* c = operatorCatalog().find(op->typeId());
    err << input << ": operator '" << name << "' is a " << (c != nullptr ? c->className : "?")
        << ", not a bitmap operator\n";
    return false;
  }
  scoped.setTime(float(t));
  if (bitmap->isDirty()) bitmap->compute();
  if (!bitmap->pixels().hasPixels()) {
    err << input << ": operator '" << name << "' has no pixels (size " << bitmap->pixels().width
        << "x" << bitmap->pixels().height << ")\n";
    return false;
  }
  pixels = bitmap->pixels();
  return true;
}

// The pixels scaled to width x height, nearest neighbour (a preview shows texels as squares).
std::vector<uint8_t> scaledPixels(const PixelBuffer& pixels, int width, int height) {
  std::vector<uint8_t> out(size_t(width) * size_t(height) * 4);
  for (int y = 0; y < height; ++y) {
    const Color* row = pixels.row(int32_t(int64_t(y) * pixels.height / height));
    for (int x = 0; x < width; ++x) {
      const Color& c = row[int64_t(x) * pixels.width / width];
      uint8_t* to = &out[(size_t(y) * size_t(width) + size_t(x)) * 4];
      to[0] = c.r;
      to[1] = c.g;
      to[2] = c.b;
      to[3] = c.a;
    }
  }
  return out;
}

// ---- A scene or render operator alone ----

constexpr int32_t kSceneToRenderTypeId = SceneToRender::kTypeId;
constexpr int32_t kRenderTargetTypeId = RenderTarget::kTypeId;
constexpr int32_t kLayer2DTypeId = Layer2D::kTypeId;
constexpr int32_t kCameraTypeId = Camera::kTypeId;
constexpr int32_t kSceneAddTypeId = SceneAdd::kTypeId;
constexpr int32_t kSceneTransformTypeId = SceneTransform::kTypeId;
constexpr int32_t kPointLightTypeId = PointLight::kTypeId;
constexpr float kPreviewFieldOfView = 45.0f;
// The background of a scene preview: dark, but not black, so that unlit black faces show.
constexpr uint32_t kPreviewBackground[4] = {40, 40, 48, 255};

// Sets the constant components of the parameter `name` of a node's payload.
void setConstant(StreamNode& node, const char* name, std::initializer_list<uint32_t> bits) {
  for (PayloadItem& item : node.payload) {
    if (item.kind != PayloadItem::Kind::Value || std::string_view(item.name) != name) continue;
    item.value = ValueRecord{};
    std::copy(bits.begin(), bits.end(), item.value.constant.begin());
    return;
  }
}

void setFloats(StreamNode& node, const char* name, std::initializer_list<float> values) {
  std::array<uint32_t, 4> bits{};
  size_t i = 0;
  for (float v : values) bits[i++] = bitsFromFloat(v);
  setConstant(node, name, {bits[0], bits[1], bits[2], bits[3]});
}

int32_t addNode(StreamGraph& graph, int32_t typeId, int32_t parent) {
  const int32_t index = graph.addNode(typeId, parent);
  graph.node(index).payload = defaultPayload(operatorCatalog(), typeId);
  return index;
}

void connect(StreamGraph& graph, int32_t target, int32_t source, uint32_t position) {
  graph.connections.connections.push_back({target, source, position, 0});
}

// The axis-aligned box around the meshes of a scene tree, their scene transforms applied:
// what the default camera looks at.
struct Box {
  Vector3 min{1e30f, 1e30f, 1e30f}, max{-1e30f, -1e30f, -1e30f};
  bool empty() const { return min.x > max.x; }
  void add(Vector3 p) {
    min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
    max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
  }
};

void addSceneBounds(SceneOperator* scene, const Matrix4& matrix, Box& box, int depth) {
  if (scene == nullptr || depth > 256) return;
  if (auto* leaf = dynamic_cast<MeshToScene*>(scene)) {
    MeshOperator* mesh = leaf->mesh();
    if (mesh == nullptr) return;
    if (mesh->isDirty()) mesh->compute();
    if (mesh->mesh.triangleCount() + mesh->mesh.quadCount() == 0) return;
    Vector3 corner, size;
    mesh->bounds(corner, size);
    for (int k = 0; k < 8; ++k) {
      box.add(transformPoint(matrix, {corner.x + ((k & 1) != 0 ? size.x : 0.0f),
                                      corner.y + ((k & 2) != 0 ? size.y : 0.0f),
                                      corner.z + ((k & 4) != 0 ? size.z : 0.0f)}));
    }
    return;
  }
  Matrix4 inner = matrix;
  if (auto* transform = dynamic_cast<SceneTransform*>(scene)) {
    if (transform->isDirty()) transform->compute();
    inner = multiply(matrix, transform->matrix);
  }
  for (int32_t i = 0; i < scene->childCount(); ++i) {
    addSceneBounds(scene->child(i), inner, box, depth + 1);
  }
}

// Where the default camera stands: in front of the box, a little above and to the side, at a
// distance from which the whole box fits the field of view.
struct CameraPlacement {
  Vector3 eye{0.0f, 0.0f, -5.0f}, target{0.0f, 0.0f, 0.0f};
  float nearPlane = 0.01f, farPlane = 1000.0f;
};

CameraPlacement placeCamera(const Box& box) {
  CameraPlacement placement;
  if (box.empty()) return placement;
  const Vector3 centre{(box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f,
                       (box.min.z + box.max.z) * 0.5f};
  const float dx = box.max.x - box.min.x, dy = box.max.y - box.min.y, dz = box.max.z - box.min.z;
  const float radius = std::max(0.5f * std::sqrt(dx * dx + dy * dy + dz * dz), 1e-3f);
  const float distance =
      radius / std::sin(kPreviewFieldOfView * 0.5f * float(M_PI) / 180.0f) * 1.1f;
  // The default view direction of a camera is +z; the eye looks down on it a little.
  const float ax = 0.35f, ay = 0.45f, az = -1.0f;
  const float length = std::sqrt(ax * ax + ay * ay + az * az);
  placement.target = centre;
  placement.eye = {centre.x + ax / length * distance, centre.y + ay / length * distance,
                   centre.z + az / length * distance};
  placement.nearPlane = std::max(distance - 2.0f * radius, distance * 0.01f);
  placement.farPlane = distance + 2.0f * radius;
  return placement;
}

// A clip from 0 to the end of any frame asked for.
ClipRecord wholeTimeline(int32_t op) {
  ClipRecord clip;
  clip.operatorIndex = op;
  clip.startBits = bitsFromFloat(0.0f);
  clip.endBits = bitsFromFloat(1e9f);
  clip.localStartBits = bitsFromFloat(0.0f);
  clip.timeScaleBits = bitsFromFloat(1.0f);
  return clip;
}

// The clip of the project that plays the operator at index at t, if there is one.
std::optional<ClipRecord> clipPlaying(const StreamDocument& document, int32_t index, double t) {
  for (const TrackRecord& track : document.tracks) {
    for (const ClipRecord& clip : track.clips) {
      if (clip.operatorIndex == index && t >= floatFromBits(clip.startBits) &&
          t < floatFromBits(clip.endBits)) {
        return clip;
      }
    }
  }
  return std::nullopt;
}

// Rewrites the document so that its tracks show the operator at index alone. A first track
// binds the window (what the loading screen or the project's own targets left bound is not
// the window); a second clears it to black, unless the preview clears it itself. The preview
// plays with the timing of a clip of the project that plays the operator at t (a camera's
// retime clip, which then runs too, so that the camera's own curves run on its time), else
// over the whole timeline. Scenes get a
// SceneToRender over a camera placed by placement, over the scene and a point light at the
// eye; render operators that draw into a target of their own (post effects, BitmapToRender)
// get a Layer2D that lays their picture over the frame; SceneToRender, Layer2D and
// RenderTarget play as they are.
void isolateOperator(StreamDocument& document, int32_t index, OperatorFamily family,
                     const CameraPlacement& placement, float aspectRatio, double t) {
  StreamGraph& main = document.main;
  const int32_t typeId = main.node(index).typeId;
  int32_t played = index;
  if (family == OperatorFamily::Scene) {
    played = addNode(main, kSceneToRenderTypeId, 0);
    if (typeId == kCameraTypeId) {
      connect(main, played, index, 0);
    } else {
      const int32_t camera = addNode(main, kCameraTypeId, played);
      StreamNode& c = main.node(camera);
      setFloats(c, "eyePosition", {placement.eye.x, placement.eye.y, placement.eye.z});
      setFloats(c, "targetPosition", {placement.target.x, placement.target.y, placement.target.z});
      setFloats(c, "fieldOfView", {kPreviewFieldOfView});
      setFloats(c, "nearPlane", {placement.nearPlane});
      setFloats(c, "farPlane", {placement.farPlane});
      setFloats(c, "aspectRatio", {aspectRatio});
      setConstant(c, "clearColour",
                  {kPreviewBackground[0], kPreviewBackground[1], kPreviewBackground[2],
                   kPreviewBackground[3]});
      const int32_t group = addNode(main, kSceneAddTypeId, camera);
      const int32_t lamp = addNode(main, kSceneTransformTypeId, group);
      setFloats(main.node(lamp), "translation",
                {placement.eye.x, placement.eye.y, placement.eye.z});
      addNode(main, kPointLightTypeId, lamp);
      connect(main, group, index, 1);
    }
  } else if (typeId != kSceneToRenderTypeId && typeId != kLayer2DTypeId &&
             typeId != kRenderTargetTypeId) {
    played = addNode(main, kLayer2DTypeId, 0);
    connect(main, played, index, 0);
  }
  const std::optional<ClipRecord> playing = clipPlaying(document, index, t);
  ClipRecord preview = playing.value_or(wholeTimeline(played));
  preview.operatorIndex = played;
  document.tracks.clear();
  const int32_t window = addNode(main, kRenderTargetTypeId, 0);  // mode 0: the window
  document.tracks.push_back({{wholeTimeline(window)}, 0});
  if (family != OperatorFamily::Scene) {
    const int32_t clear = addNode(main, kSceneToRenderTypeId, 0);
    addNode(main, kCameraTypeId, clear);  // without a scene: clears to opaque black
    document.tracks.push_back({{wholeTimeline(clear)}, 0});
  }
  // The clip of an operator that is no render operator only sets its clip time.
  if (playing && family == OperatorFamily::Scene) document.tracks.push_back({{*playing}, 0});
  document.tracks.push_back({{preview}, 0});
  finishStreamLength(document);
}

int previewOperator(const FrameOptions& options, double t, ProjectFile& file, std::ostream& err) {
  int32_t index = 0;
  std::string error;
  if (!findMainOperator(file, options.input, options.operatorName, index, err)) {
    return kInvalidInput;
  }
  const int32_t typeId = file.document->main.node(index).typeId;
  const OperatorClass* c = operatorCatalog().find(typeId);
  const OperatorFamily family = c != nullptr ? c->family : OperatorFamily::Any;
  const std::string className = c != nullptr ? c->className : "?";
  if (family == OperatorFamily::Bitmap) {
    PixelBuffer pixels;
    if (!computeBitmap(file, options.input, options.operatorName, index, t, pixels, err)) {
      return kInvalidInput;
    }
    const int width = options.sizeGiven ? options.settings.screenWidth : pixels.width;
    const int height = options.sizeGiven ? options.settings.screenHeight : pixels.height;
    const std::vector<uint8_t> rgba = scaledPixels(pixels, width, height);
    return writePngOutput(options.output, width, height, rgba.data(), err) ? kOk : kInvalidInput;
  }
  if (family == OperatorFamily::Float ||
      (c != nullptr && (c->floatValued || c->floatOutputs > 0))) {
    err << options.input << ": operator '" << options.operatorName << "' is a " << className
        << ", a value over time rather than a picture; draw it with 'halvik-tool plot "
        << options.input << " " << options.operatorName << "'\n";
    return kInvalidInput;
  }
  if (family != OperatorFamily::Scene && family != OperatorFamily::Render) {
    err << options.input << ": operator '" << options.operatorName << "' is a " << className
        << ", which has no picture of its own; preview a scene, render or bitmap operator\n";
    return kInvalidInput;
  }
  CameraPlacement placement;
  if (family == OperatorFamily::Scene && typeId != kCameraTypeId) {
    ScopedProject scoped;
    if (!scoped.load(file.bytes, DisplaySettings{}, error)) {
      err << options.input << ": " << error << "\n";
      return kInvalidInput;
    }
    scoped.setTime(float(t));
    const size_t position = file.document->loading.nodes.size() + size_t(index) - 1;
    Box box;
    addSceneBounds(dynamic_cast<SceneOperator*>(scoped.project().operators.at(position).get()),
                   Matrix4::identity(), box, 0);
    placement = placeCamera(box);
  }
  const float aspect =
      float(options.settings.screenWidth) / float(std::max(1, options.settings.screenHeight));
  isolateOperator(*file.document, index, family, placement, aspect, t);
  file.bytes = writeStreamDocument(*file.document);
  return renderFrame(options, t, file.bytes, std::move(file.document));
}

}  // namespace

int bitmapVerb(const BitmapOptions& options, std::ostream& out, std::ostream& err) {
  (void)out;
  const ProjectFile file = readProjectFile(options.input, operatorCatalog(), true);
  if (!reportFindings(file, err)) return kInvalidInput;
  int32_t index = 0;
  if (!findMainOperator(file, options.input, options.operatorName, index, err)) {
    return kInvalidInput;
  }
  PixelBuffer pixels;
  if (!computeBitmap(file, options.input, options.operatorName, index, options.time, pixels, err)) {
    return kInvalidInput;
  }
  return writePngOutput(options.output, pixels.width, pixels.height,
                        reinterpret_cast<const uint8_t*>(pixels.pixels.data()), err)
             ? kOk
             : kInvalidInput;
}

int frameVerb(const FrameOptions& options, std::ostream& out, std::ostream& err) {
  (void)out;
  ProjectFile file = readProjectFile(options.input, operatorCatalog(), true);
  if (!reportFindings(file, err)) return kInvalidInput;
  const std::optional<ProjectAnnotations> annotations = findProjectAnnotations(file.bytes);
  double t = 0.0;
  std::string error;
  if (!timeOption(options.at, annotations ? annotations->tempo : std::nullopt, "--at", t, error)) {
    err << "halvik-tool: frame: " << error << "\n";
    return kUsageError;
  }
  if (!applyTrackSelection(file, options.tracks, operatorCatalog(), error)) {
    err << options.input << ": " << error << "\n";
    return kInvalidInput;
  }
  if (!options.operatorName.empty()) return previewOperator(options, t, file, err);
  return renderFrame(options, t, file.bytes, std::move(file.document));
}

}  // namespace halvik::tool
