/*
 * Wraps each step so that the owner's life is tested when it runs, not when posted.
 */
#include "app/step_poster.h"

namespace sail {

void stepPoster::post(std::function<void()> step, std::function<void()> orphaned) const {
  view_->post([life = life_, step = std::move(step), orphaned = std::move(orphaned)] {
    if (!life.expired()) {
      step();
    } else if (orphaned) {
      orphaned();
    }
  });
}

}  // namespace sail
