// Hands steps from any thread to the UI thread for as long as their owner lives.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "app/view.h"

namespace sail {

// A step runs only while its owner lives (`life` has not expired), and `orphaned` (when given)
// runs in its place once the owner is gone. Made on the UI thread.
class stepPoster {
 public:
  stepPoster(view& v, std::weak_ptr<const bool> life) : view_(&v), life_(std::move(life)) {}
  void post(std::function<void()> step, std::function<void()> orphaned = nullptr) const;

 private:
  view* view_;
  std::weak_ptr<const bool> life_;
};

}  // namespace sail
