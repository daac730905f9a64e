// The integration step of a rigid body: explicit Euler from the last step time to t under one
// force field, written into the body's node matrix. The body record and its set-up operations
// live with the scene records (scene/simulation_types.h), because the Instancer creates bodies.
#pragma once

#include "scene/simulation_types.h"

namespace halvik {

// Advances body to time t (a negative difference steps backwards), then lets the field's
// surfaces resolve its contacts when it moved forward. An inactive body only records the time.
// Allocates nothing while the body's lists stay within their first room.
void stepBody(RigidBody& body, PhysicsOperator& field, float t);

}  // namespace halvik
