// Device: what the shader path keeps per GL context: the fixed-function program built once,
// the current FixedState with its stack (pushed and popped by value where the specified path
// pushes attributes), the immediate-mode batch and the vertex array a draw without arrays
// needs. It hangs on the context's record and goes with the context (the context current).
#pragma once

#include <string>
#include <vector>

#include "gpu/fixed_program.h"
#include "gpu/fixed_state.h"
#include "gpu/immediate_batch.h"
#include "gpu/matrix_stacks.h"
#include "platform/gl_context.h"

namespace halvik::gpu {

class Device : public gl::ContextRecord::Attachment {
 public:
  // The device of the current context, made on the first call; null on a compatibility
  // context (the specified path draws there) or without a current context. A device whose
  // program did not build stays, with error() saying why, so it is tried once.
  static Device* current();

  bool ready() const { return program_.built(); }
  const std::string& error() const { return program_.error(); }

  FixedState& state() { return state_; }
  // GL's matrix stacks over the state's matrices.
  MatrixStacks& matrices() { return matrices_; }
  const FixedProgram& program() const { return program_; }
  ImmediateBatch& immediate() { return immediate_; }

  // The state as it is now is saved; pop gives it back (an unmatched pop does nothing).
  void push() { stack_.push_back(state_); }
  void pop();
  size_t depth() const { return stack_.size(); }

  // What glPushAttrib saves of the state core and ES contexts keep (blending, the depth test,
  // the viewport, the clear colour), saved by value and given back.
  void pushAttributes();
  void popAttributes();

 private:
  Device();

  FixedProgram program_;
  FixedState state_;
  MatrixStacks matrices_{state_};
  std::vector<FixedState> stack_;
  struct Attributes {
    bool blend;
    bool depthTest;
    int32_t viewport[4];
    float clearColor[4];
  };
  std::vector<Attributes> attributes_;
  ImmediateBatch immediate_;
};

}  // namespace halvik::gpu
