// Camera: clear, projection and look-at view.
#include "scene/camera.h"

#include <cmath>

#include "platform/gl.h"

namespace halvik {

// Loads the camera's GL state from its parameters, then evaluates and draws the single scene input
// under it. The clear and the projection belong to the draw pass alone, while the view is rebuilt
// on every render. Nothing is restored afterwards, so the view stays loaded when render returns.
void Camera::compute() {
  markClean();
  if (inputs.count() == 1) pull(inputs[0]);
}

void Camera::render(RenderContext& context) {
  if (context.pass == RenderContext::drawPass) {
    const Color c = clearColour.value();
    glClearColor(float(c.r / 255.0), float(c.g / 255.0), float(c.b / 255.0), float(c.a / 255.0));
    GLbitfield mask = 0;
    if (clearMask.value() & 1) mask |= GL_COLOR_BUFFER_BIT;
    if (clearMask.value() & 2) mask |= GL_DEPTH_BUFFER_BIT;
    glClear(mask);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(fieldOfView.value(), aspectRatio.value(), nearPlane.value(), farPlane.value());
  }
  // GL_MODELVIEW must be the mode selected last, because gluLookAt multiplies into the current
  // matrix.
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();

  const Float3 targetA = targetPosition.value();
  const Float3 targetB = targetOffset.value();
  const Float3 eyeA = eyePosition.value();
  const Float3 eyeB = eyeOffset.value();
  const Vector3 target(targetA.x + targetB.x, targetA.y + targetB.y, targetA.z + targetB.z);
  const Vector3 eye(eyeA.x + eyeB.x, eyeA.y + eyeB.y, eyeA.z + eyeB.z);
  // Eye and target must differ, since length is a divisor. With the defaults, sight is (0, 0, 5)
  // and forward (0, 0, 1).
  const Vector3 sight(target.x - eye.x, target.y - eye.y, target.z - eye.z);
  const float length = std::sqrt(sight.x * sight.x + sight.y * sight.y + sight.z * sight.z);
  const Vector3 forward(sight.x / length, sight.y / length, sight.z / length);
  const Vector3 up = rotateAroundAxis(forward, upVector, roll.value());
  gluLookAt(eye.x, eye.y, eye.z, target.x, target.y, target.z, up.x, up.y, up.z);

  if (inputs.count() == 1) {
    pull(inputs[0]);
    if (SceneOperator* scene = child(0)) scene->render(context);
  }
}

}  // namespace halvik
