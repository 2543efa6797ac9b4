#include "core/shared_state.h"

namespace quill {

SharedState::SharedState(AppState state) : cell_(std::make_shared<Cell>(std::move(state))) {}

}  // namespace quill
