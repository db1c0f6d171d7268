// The facts of this machine that the controller reads.
#pragma once

#include "app/view.h"

namespace sail {

class qtEnvironment final : public environment {
 public:
  [[nodiscard]] std::vector<netInterface> interfaces() const override;
  [[nodiscard]] std::string homeDirectory() const override;
  // The user's download folder (XDG_DOWNLOAD_DIR, else ~/Downloads), see `downloadsFolder`.
  [[nodiscard]] std::string downloadsDirectory() const override;
};

}  // namespace sail
