/*
 * Defines one interpreter state object and a reset that puts its defaults back.
 */
#include "interpreter_state.h"

#include "repeat_stack.h"

namespace songtest {

InterpreterState interpreter{};

void ResetInterpreterState(bool releaseRepeatStack) {
  interpreter = InterpreterState{};
  if (releaseRepeatStack) core::ReleaseRepeatStack();
}

}  // namespace songtest
