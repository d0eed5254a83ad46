#pragma once

// SHA-256, so that the extension id and the check of a kept package need no libcrypto.
#include <string>
#include <string_view>

namespace pim::crx {

// The 32-byte digest of `bytes`.
std::string sha256(std::string_view bytes);

}  // namespace pim::crx
