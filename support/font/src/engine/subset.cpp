/*
 * Cuts a face down with HarfBuzz's subsetter and sends the resulting bytes through from_sfnt, so a
 * subset gets the same checks and facts as a parsed file.
 */
#include <hb-subset.h>

#include "face.hpp"

namespace font::engine {

std::expected<FaceHandle, Error> subset(const font_engine_face& face, std::span<const std::uint32_t> chars) {
  hb_subset_input_t* input = hb_subset_input_create_or_fail();
  if (input == nullptr) return std::unexpected(Error("out of memory while subsetting"));
  hb_set_t* unicodes = hb_subset_input_unicode_set(input);
  // Characters given twice count once in the set.
  for (std::uint32_t c : chars) hb_set_add(unicodes, c);
  hb_face_t* result = hb_subset_or_fail(face.face, input);
  // Released before the result is tested, so both outcomes free it.
  hb_subset_input_destroy(input);
  if (result == nullptr) return std::unexpected(Error("subsetting failed"));

  hb_blob_t* blob = hb_face_reference_blob(result);
  unsigned length = 0;
  const auto* data = reinterpret_cast<const std::uint8_t*>(hb_blob_get_data(blob, &length));
  // The bytes belong to the blob, so they are copied before it is released.
  std::vector<std::uint8_t> bytes(data, data + length);
  hb_blob_destroy(blob);
  hb_face_destroy(result);
  if (bytes.empty()) return std::unexpected(Error("subsetting failed"));
  return from_sfnt(std::move(bytes));
}

}  // namespace font::engine
