/*
 * Has the engine write a parsed face as WOFF2 and copies the result into a vector, since both
 * engine buffers are released on return.
 */
#include "font/woff2.hpp"

#include "face_impl.hpp"

namespace font {

std::expected<std::vector<std::uint8_t>, Error> write_woff2(const Face& face) {
  const Face::Impl& impl = *face.impl_;
  EngineBytes file(*impl.engine);
  EngineBytes error(*impl.engine);
  if (!impl.engine->write_woff2(impl.handle, file.out(), error.out())) return std::unexpected(error.error());
  const auto bytes = file.view();
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace font
