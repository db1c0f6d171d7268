#include <system_error>

#include "base/system_message.h"

namespace sail {

std::string systemMessage(int code) {
  return std::system_category().message(code);
}

}  // namespace sail
